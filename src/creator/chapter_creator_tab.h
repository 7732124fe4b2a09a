#pragma once

#include "common/text_var.h"
#include "creator/chapter.h"

#include <QString>

#include <atomic>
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
    // Ends an open name edit without a commit: its widgets may outlive the tab.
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

    static std::optional<qint64> time_to_ms(const QString &time_str);
    static QString ms_to_time(qint64 milliseconds_total);

    // Fields, in the order the constructor sets them.
    QWidget *frame = nullptr;
    ChapterList chapters;
    QString mp4box_path;
    std::optional<QString> current_file;
    int mpc_port = 0;
    BoolVar auto_detect_enabled;
    std::atomic<bool> monitoring_active{false};
    std::optional<QString> last_mpc_state;
    QLabel *label_time = nullptr;
    QLineEdit *entry_time = nullptr;
    QLineEdit *entry_name = nullptr;
    QTreeWidget *tree = nullptr;
    QLineEdit *edit_entry = nullptr;
    QTreeWidgetItem *edit_item = nullptr;
    std::optional<int> edit_item_index;
    QString edit_column;
    StringVar status_var;
};

} // namespace sorvane
