#pragma once

#include "core/player/player_choice.h"

#include <QGroupBox>
#include <QString>

#include <QCoroTask>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace sorvane {

class PausePoller;
class PlayerClient;

// The Creator tab's capture group: the choice of the media player and its
// address, the capture offset, "Get Time", "Auto-detect on pause" and the time
// label. It takes chapter times from the player and hands them on with
// time_captured(); what it tells the user goes out through status_changed().
class CaptureGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CaptureGroup(QWidget *parent = nullptr);
    // Switches pause detection off and ends the player's requests in flight.
    ~CaptureGroup() override;

    // The player that "Get Time" and the pause detection ask; the group takes
    // it over. Without one set, the group makes a client for the chosen player
    // the first time it asks one.
    void set_player(PlayerClient *client);
    PlayerClient *player() const { return player_; }
    // The player chosen, its address and the capture offset; remembered in the
    // settings on every change.
    const PlayerChoice &player_choice() const { return choice_; }
    PausePoller *pause_detection() const { return pause_detector_; }

public slots:
    // A newer request for the position supersedes one still in flight: only
    // the latest one shows its result. With VLC chosen and its password
    // neither typed nor read from the keychain yet, the keychain is asked
    // first, and its answer awaited.
    QCoro::Task<> get_player_time();
    void toggle_auto_detect();
    // Starts the pause detection; with VLC chosen, asks the keychain first as
    // get_player_time() does. A stop meanwhile wins.
    QCoro::Task<> start_monitoring();
    void stop_monitoring();
    QCoro::Task<> auto_update_time();

signals:
    // "Get Time" was asked for (the keyboard focus leaves the fields).
    void capture_started();
    // A chapter time was taken from the player, less the offset; status tells
    // the user how.
    void time_captured(const QString &time, const QString &status);
    // A message for the status line.
    void status_changed(const QString &text);

private:
    void setup_ui();
    void show_player_choice();
    // A field of the choice changed: remembered, and a client for it in use.
    void player_choice_changed();
    // The client in use is for an earlier choice: it goes, and the next
    // request makes one for the choice (at once, when pauses are detected).
    void renew_player();
    // The client for the chosen player, made now if there is none; nullptr
    // (and an error box) when the player clients cannot be loaded.
    PlayerClient *ensure_player();
    int &chosen_port();
    // VLC is chosen, and its password was neither typed nor read from the
    // keychain: a request would go without it.
    bool vlc_password_missing() const;
    // Asks the keychain for the VLC password; the one it gives is used from
    // then on, unless one was typed meanwhile.
    QCoro::Task<> load_vlc_password();
    void vlc_password_edited();
    // Keeps a typed password in the keychain; says so in the status line when
    // it cannot.
    QCoro::Task<> keep_vlc_password(QString password);
    // The captured position less the capture offset.
    qint64 offset_position(qint64 milliseconds) const;
    void show_position(const QString &time, const QString &status);

    PlayerClient *player_ = nullptr;
    PausePoller *pause_detector_ = nullptr;
    // Counts the requests for the position, so that one that was superseded
    // drops its result.
    quint64 position_request_ = 0;
    // The pause detection was asked to run (and not to stop since).
    bool monitoring_wanted_ = false;

    PlayerChoice choice_;
    QString vlc_password_;
    // The keychain was asked for it since VLC was first chosen.
    bool vlc_password_asked_ = false;
    bool vlc_password_typed_ = false;

    QComboBox *player_box_ = nullptr;
    QLabel *port_label_ = nullptr;
    QSpinBox *port_box_ = nullptr;
    QLabel *server_label_ = nullptr;
    QLineEdit *server_edit_ = nullptr;
    QLabel *password_label_ = nullptr;
    QLineEdit *password_edit_ = nullptr;
    QDoubleSpinBox *offset_box_ = nullptr;
    QLabel *label_time_ = nullptr;
    QCheckBox *auto_detect_box_ = nullptr;
};

} // namespace sorvane
