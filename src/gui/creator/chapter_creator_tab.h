#pragma once

#include "core/chapters/chapter.h"

#include <QPointer>
#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QPushButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QTreeView;

namespace sorvane {

class CaptureGroup;
class Mp4CommandLock;
class ChapterListModel;
class PlayerClient;

// The Creator tab: the chapter list of one video, its view and its commands,
// and the capture group, whose link to the media player fills in chapter times.
class ChapterCreatorTab : public QWidget {
    Q_OBJECT
public:
    // jobs: the MP4Box job that the tabs share; without one, the tab has its own.
    explicit ChapterCreatorTab(QWidget *parent = nullptr, Mp4CommandLock *jobs = nullptr);
    // Ends an open name edit (without a commit) and stops its MP4 command;
    // the capture group then ends its player's requests in flight.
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
    // The player choice, "Get Time" and the pause detection.
    CaptureGroup *capture_group() const { return capture_group_; }
    // The capture group's client of the player, if it made one yet.
    PlayerClient *player() const;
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_ui();
    void refresh_tree();
    void set_status(const QString &text);
    // Puts a chapter time taken from the player into the time field.
    void show_position(const QString &time, const QString &status);

    void on_double_click(QMouseEvent *event);
    void on_enter_key(QKeyEvent *event);
    bool editor_event(QEvent *event);
    void close_editor();

    ChapterList chapters_;
    QString mp4box_path_;
    QPointer<Mp4CommandLock> lock_;
    QPushButton *add_to_mp4_button_ = nullptr;
    std::optional<QString> current_file_;

    CaptureGroup *capture_group_ = nullptr;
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
