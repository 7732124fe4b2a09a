#pragma once

#include "common/text_var.h"
#include "creator/chapter.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace sorvane {

// The Creator tab: the chapter list of one video, its view and its commands.
class ChapterCreatorTab {
public:
    explicit ChapterCreatorTab(QTabWidget *parent);
    ChapterCreatorTab(const ChapterCreatorTab &) = delete;
    ChapterCreatorTab &operator=(const ChapterCreatorTab &) = delete;

    void setup_ui();

    // Chapter list
    void add_chapter();
    void delete_chapter();
    void clear_all();
    void refresh_tree();

    // Player link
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
