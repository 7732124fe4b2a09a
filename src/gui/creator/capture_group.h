#pragma once

#include "core/player/pause_poller.h"
#include "core/player/player_choice.h"
#include "core/player/player_client.h"
#include "core/player/player_launch.h"

#include <QGroupBox>
#include <QString>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace sorvane {

class ChapterDocument;

// The Creator tab's capture group: the choice of the media player and its
// address, the capture offset, "Get Time", "Auto-detect on pause" and the time
// label; "Go to Chapter" and "Follow in player", which send the player to a
// chapter; and the link indicator beside the player choice, which shows
// whether the player answers. It takes chapter times from the player and
// hands them on with time_captured(); what it tells the user goes out through
// status_changed().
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
    // The choice as the link uses it: after "Open in player", with the
    // address of the player started (kept for this run only, never saved).
    PlayerChoice link_choice() const;
    // The document whose media "Open in player" opens, and whose length
    // lets VLC seek to the millisecond.
    void set_document(ChapterDocument *document);
    // The process id of the player "Open in player" started last (0: none).
    qint64 started_player() const { return started_pid_; }
    // What the link indicator's tooltip and the status line say of state:
    // one text for each state, the same in both places.
    QString link_text(LinkState state) const;
    // Appended to a seek's success: that the player seeks in whole seconds
    // (VLC without the media's length); empty when it lands exactly.
    QString seek_note() const;
    PausePoller *pause_detection() const { return pause_detector_; }

    // Whether the player answers, as the link indicator shows it: the last
    // light check, request or poll of the pause detection that told.
    LinkState link_state() const { return link_state_; }
    // "Follow in player" is ticked: a nudged chapter's new time goes to the
    // player (remembered in the settings).
    bool follows_in_player() const;
    // How long the light check waits after the group is shown or the player
    // choice changed (changes meanwhile wait again).
    void set_link_check_delay(std::chrono::milliseconds delay);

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

    // The light check of the link: asks the player once whether it answers
    // and shows it in the link indicator. Nothing else changes; a client that
    // cannot be made is shown there too, without an error box.
    QCoro::Task<> check_link();
    // Sends the player to milliseconds (no capture offset). Failures go to
    // the status line as "Get Time" tells them; the outcome is for the
    // caller to tell a success. Nothing when the request was superseded by a
    // newer seek, or the group or its player went meanwhile.
    QCoro::Task<std::optional<SeekOutcome>> seek_player(qint64 milliseconds);
    // "Open in player": starts the chosen player on the document's media
    // with its link on an address made for it, and points the link there.
    QCoro::Task<> open_in_player();

signals:
    // "Get Time" was asked for (the keyboard focus leaves the fields).
    void capture_started();
    // A chapter time was taken from the player, less the offset; status tells
    // the user how.
    void time_captured(const QString &time, const QString &status);
    // A message for the status line.
    void status_changed(const QString &text);
    // "Go to Chapter" was pressed.
    void go_to_chapter_requested();

protected:
    void showEvent(QShowEvent *event) override;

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
    // With tell, the failure is an error box; without, the link indicator
    // shows it.
    PlayerClient *ensure_player(bool tell = true);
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
    // "Cannot connect to MPC-BE at 127.0.0.1:13579".
    QString cannot_connect_text() const;
    // The link indicator shows state; detail replaces its usual tooltip head.
    void show_link_state(LinkState state, const QString &detail = QString());
    // The pause detection found the link answering or lost.
    void link_state_polled(LinkState state);
    // A light check soon, unless something asks the player meanwhile.
    void schedule_link_check();
    // "Open in player" enabled, or disabled with the reason as its tooltip.
    void update_open_button();
    // The address of a started player no longer applies (another choice).
    void forget_started_player();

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
    // Counts the seeks, so that one that was superseded tells nothing.
    quint64 seek_request_ = 0;
    // Counts the link checks and the requests that tell about the link, so
    // that a check overtaken by a newer answer shows nothing.
    quint64 link_news_ = 0;
    LinkState link_state_ = LinkState::Unknown;
    QTimer *link_check_timer_ = nullptr;
    ChapterDocument *document_ = nullptr;
    // The player "Open in player" started, while the choice is for it.
    std::optional<PlayerLaunch> started_;
    qint64 started_pid_ = 0;
    QPushButton *open_button_ = nullptr;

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
    QCheckBox *follow_box_ = nullptr;
    QLabel *link_indicator_ = nullptr;
};

} // namespace sorvane
