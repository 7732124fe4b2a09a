#pragma once

#include "core/chapters/chapter.h"
#include "core/player/player_choice.h"

#include <QPointer>
#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QSpinBox;
class QTreeView;

namespace sorvane {

class Mp4CommandLock;
class ChapterListModel;
class PausePoller;
class PlayerClient;

// The Creator tab: the chapter list of one video, its view and its commands,
// and the link to the media player that fills in chapter times.
class ChapterCreatorTab : public QWidget {
    Q_OBJECT
public:
    // jobs: the MP4Box job that the tabs share; without one, the tab has its own.
    explicit ChapterCreatorTab(QWidget *parent = nullptr, Mp4CommandLock *jobs = nullptr);
    // Switches pause detection off, ends the player's requests in flight and
    // an open name edit (without a commit), and stops its MP4 command.
    ~ChapterCreatorTab() override;

    // The chapter list, in the order its view shows it.
    const ChapterList &chapters() const { return chapters_; }
    // Replaces the list as given and redraws its view.
    void set_chapters(const ChapterList &chapters);
    // The chapter text file that "Overwrite" writes: the one last loaded or saved.
    const std::optional<QString> &current_file() const { return current_file_; }
    void set_current_file(const std::optional<QString> &path) { current_file_ = path; }
    // The program that the MP4 command starts.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }
    // The player that "Get Time" and the pause detection ask; the tab takes it
    // over. Without one set, the tab makes a client for the chosen player the
    // first time it asks one.
    void set_player(PlayerClient *client);
    PlayerClient *player() const { return player_; }
    // The player chosen in the capture group, its address and the capture
    // offset; remembered in the settings on every change.
    const PlayerChoice &player_choice() const { return choice_; }
    PausePoller *pause_detection() const { return pause_detector_; }
    // The row whose name is being edited in place, if any.
    std::optional<int> edited_row() const { return edit_item_index_; }
    QLineEdit *name_editor() const { return edit_entry_; }

public slots:
    // Chapter list
    void add_chapter();
    void delete_chapter();
    void clear_all();

    // In-place name editing
    // Opens the editor over the cell of row in column ("name").
    void start_edit(int row, const QString &column);
    void finish_edit();
    void cancel_edit();

    // Chapter text files
    void load_from_txt();
    void save_to_txt();
    void overwrite_txt();

    // Writing the chapters into a copy of an MP4 file. Refused (nothing
    // happens) while another MP4 command runs. The list may be edited while
    // it runs: the command writes the list as it was when it started.
    QCoro::Task<> add_chapters_to_mp4();

    // Player link. A newer request for the position supersedes one still in
    // flight: only the latest one shows its result.
    QCoro::Task<> get_player_time();
    void toggle_auto_detect();
    void start_monitoring();
    void stop_monitoring();
    QCoro::Task<> auto_update_time();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_ui();
    void refresh_tree();
    void set_status(const QString &text);
    // Puts a chapter time taken from the player into the time field.
    void show_position(const QString &time, const QString &status);
    // The captured position less the capture offset.
    qint64 offset_position(qint64 milliseconds) const;

    // The capture group's player choice: the address fields that the chosen
    // player needs, the texts that name it.
    void setup_player_choice(QGroupBox *control);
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
    // The VLC password from the keychain, once, unless typed meanwhile.
    QCoro::Task<> load_vlc_password();
    void vlc_password_edited();

    void on_double_click(QMouseEvent *event);
    void on_enter_key(QKeyEvent *event);
    bool editor_event(QEvent *event);
    void close_editor();

    ChapterList chapters_;
    QString mp4box_path_;
    QPointer<Mp4CommandLock> lock_;
    QPushButton *add_to_mp4_button_ = nullptr;
    std::optional<QString> current_file_;

    PlayerClient *player_ = nullptr;
    PausePoller *pause_detector_ = nullptr;
    // Counts the requests for the position, so that one that was superseded
    // drops its result.
    quint64 position_request_ = 0;

    PlayerChoice choice_;
    QString vlc_password_;
    bool vlc_password_asked_ = false;
    bool vlc_password_typed_ = false;

    QGroupBox *control_ = nullptr;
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
    QLineEdit *entry_time_ = nullptr;
    QLineEdit *entry_name_ = nullptr;
    ChapterListModel *model_ = nullptr;
    QTreeView *tree_ = nullptr;
    QLabel *status_line_ = nullptr;

    QLineEdit *edit_entry_ = nullptr;
    QPersistentModelIndex edit_cell_; // goes invalid when the rows are replaced
    std::optional<int> edit_item_index_;
    QString edit_column_;
};

} // namespace sorvane
