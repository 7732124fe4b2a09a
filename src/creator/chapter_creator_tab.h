#pragma once

#include "common/text_var.h"
#include "common/chapter.h"
#include "player/player_http.h"
#include "player/player_monitor.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace sorvane {

// The Creator tab: the chapter list of one video, its view and its commands.
class ChapterCreatorTab {
public:
    explicit ChapterCreatorTab(QTabWidget *parent);
    // Switches pause detection off and ends an open name edit without a
    // commit: its widgets may outlive the tab.
    ~ChapterCreatorTab();
    ChapterCreatorTab(const ChapterCreatorTab &) = delete;
    ChapterCreatorTab &operator=(const ChapterCreatorTab &) = delete;

    void setup_ui();

    // Chapter list
    void add_chapter();
    void delete_chapter();
    void clear_all();
    void refresh_tree();

    // In-place name editing
    void on_double_click(QMouseEvent *event);
    void on_enter_key(QKeyEvent *event);
    void start_edit(QTreeWidgetItem *item, const QString &column);
    void finish_edit();
    void cancel_edit();

    // Chapter text files
    void load_from_txt();
    void save_to_txt();
    void overwrite_txt();

    // Writing the chapters into a copy of an MP4 file
    void add_chapters_to_mp4();

    // Player link
    void get_mpcbe_time();
    void toggle_auto_detect();
    void start_monitoring();
    void stop_monitoring();
    void auto_update_time();
    // The poller thread's body and its poll. Static: the poller never reaches
    // the tab, only what it shares with it.
    static void monitor_mpc_state(std::shared_ptr<PlayerPoller> poller);
    static std::optional<QString> get_mpc_state(PlayerSession &session, int port);

    static std::optional<qint64> time_to_ms(const QString &time_str);
    static QString ms_to_time(qint64 milliseconds_total);

    // Fields, in the order the constructor sets them.
    QWidget *frame = nullptr;
    ChapterList chapters;
    QString mp4box_path;
    std::optional<QString> current_file;
    int mpc_port = 0;
    // The keep-alive connection of the automatic update (GUI thread); each poller
    // has a connection of its own, so that an update never waits behind a poll.
    PlayerSession mpc_session;
    BoolVar auto_detect_enabled;
    // The poller started last, while it is meant to run.
    std::shared_ptr<PlayerPoller> monitoring_thread;
    MonitoringFlag monitoring_active;
    std::shared_ptr<LastPlayerState> last_mpc_state = std::make_shared<LastPlayerState>();
    QLabel *label_time = nullptr;
    QLineEdit *entry_time = nullptr;
    QLineEdit *entry_name = nullptr;
    QTreeWidget *tree = nullptr;
    QLineEdit *edit_entry = nullptr;
    QTreeWidgetItem *edit_item = nullptr;
    std::optional<int> edit_item_index;
    QString edit_column;
    StringVar status_var;
    // Pause between the polls of the poller.
    std::chrono::milliseconds monitoring_period = MONITORING_PERIOD;

private:
    // Where the poller posts the automatic update; dies with the tab or its frame.
    GuiPostHandle update_post;
    // Null once the window has destroyed the page with all its widgets.
    QPointer<QWidget> page_alive;
};

} // namespace sorvane
