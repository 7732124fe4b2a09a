#pragma once

#include "core/chapters/chapter.h"
#include "core/chapters/chapter_tools.h"
#include "core/formats/chapter_format.h"
#include "gui/creator/creator_context.h"
#include "gui/creator/time_tool_dialogs.h"
#include "gui/widgets/mp4_job_view.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QAction;
class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeView;
class QUndoStack;

namespace sorvane {

class Thumbnailer;

class CaptureGroup;
class ChapterDocument;
class ChapterItemDelegate;
class ChapterListModel;
class ChapterRecovery;
class CreatorFileCommands;
class CreatorMp4Commands;
class CreatorPasteCommands;
class CreatorTimeTools;
struct ChapterFileRead;
class Mp4CommandLock;
class PlayerClient;
class PreviewPanel;

// The Creator tab: the widgets and wiring over a chapter document (the list,
// its file and media, its undo stack and recovery file): the list's view,
// whose model presents the document, the commands that act on the document,
// and the capture group, whose link to the media player fills in chapter
// times. The commands are objects of their own (file commands, time tools,
// paste and check, MP4 commands); the tab builds the widgets and actions,
// connects them to the commands, and gives the commands what they need of
// its widgets (CreatorContext).
class ChapterCreatorTab : public QWidget, private CreatorContext {
    Q_OBJECT
public:
    // jobs: the MP4Box job that the tabs share; without one, the tab has its own.
    explicit ChapterCreatorTab(QWidget *parent = nullptr, Mp4CommandLock *jobs = nullptr);
    // Stops its MP4 command; the capture group then ends its player's
    // requests in flight.
    ~ChapterCreatorTab() override;

    // The chapter list, in the order its view shows it.
    const ChapterList &chapters() const;
    // A fresh start with this list, as given: no undo step, nothing unsaved.
    void set_chapters(const ChapterList &chapters);
    // The chapter text file that "Overwrite" writes: the one the list was
    // last loaded from or saved to (none after an append).
    const std::optional<QString> &current_file() const;
    // A fresh start with the present list belonging to path.
    void set_current_file(const std::optional<QString> &path);
    ChapterDocument *document() const { return document_; }
    // Load, save, Open Recent, the unsaved-changes question, the media, Copy and Cut.
    CreatorFileCommands &file_commands() const { return *file_commands_; }
    // Shift, Fix Drift, Chapters Every, Rename, the nudge, "Go to Chapter".
    CreatorTimeTools &time_tools() const { return *time_tools_; }
    // Paste, chapters from the Extractor, "Check…".
    CreatorPasteCommands &paste_commands() const { return *paste_commands_; }
    // "Add to MP4" and "Add to MP4 As…".
    CreatorMp4Commands &mp4_commands() const { return *mp4_commands_; }
    ChapterListModel *model() const { return model_; }
    QUndoStack *undo_stack() const;
    // True while the list differs from what was last loaded or saved.
    bool is_modified() const;
    // The program that the MP4 command starts.
    void set_mp4box_path(const QString &path);
    // The player choice, "Get Time" and the pause detection.
    CaptureGroup *capture_group() const { return capture_group_; }
    // The media preview beside the list, its keys and marking.
    PreviewPanel *preview_panel() const { return preview_panel_; }
    // The capture group's client of the player, if it made one yet.
    PlayerClient *player() const;
    // The editor open over a cell, and that cell's row, if an edit is open.
    QLineEdit *cell_editor() const;
    std::optional<int> edited_row() const;
    // The list's context menu (built when asked for).
    QMenu *context_menu();
    // The "Open Recent" menu: the file commands' recent files.
    QMenu *recent_menu() const { return recent_menu_; }
    // The list header's menu: the optional columns (End, URL, Image,
    // Hidden), each shown when ticked or when a chapter has that field.
    QMenu *columns_menu();
    // Keeps the list in a recovery file while it is modified (tests give
    // their own; the program's lives in its data folder).
    void set_recovery(ChapterRecovery *recovery);
    ChapterRecovery *recovery() const;

public slots:
    // Chapter list
    void add_chapter();
    // Deletes the selected chapters.
    void delete_chapter();
    void clear_all();

    // In-place editing: opens the editor over the cell of row in column
    // ("time", "name", "end", "url" or "image").
    void start_edit(int row, const QString &column);

    // A file dropped on the tab: a chapter text file loads, an MP4-family
    // file starts "Add to MP4", anything else is refused in the status line.
    void open_dropped(const QList<QUrl> &urls);

signals:
    // "Queue…": chapters for the files and folders picked, as a batch of the
    // job queue.
    void queue_requested(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setup_ui();
    void setup_actions();
    void update_recent_menu();
    void update_optional_columns();
    // What the commands see of the tab.
    QWidget *dialog_parent() const override { return const_cast<ChapterCreatorTab *>(this); }
    QList<int> selected_rows() const override;
    std::optional<int> chosen_row() const override;
    void select_row(int row) override;
    void select_rows(const QList<int> &rows) override;
    void clear_selection() override;
    bool is_editing() const override;
    void set_status(const QString &text) override;
    QLabel *status_line() const override { return status_line_; }
    // Puts a chapter time taken from the player into the time field.
    void show_position(const QString &time, const QString &status);
    // The compatibility line under the list and its "Check…" button.
    void setup_check(QBoxLayout *list_box);
    void update_check_line();
    // The actions and the menu entries of the time tools.
    void setup_time_tools();
    // The tools that need chapters are enabled while the list has them.
    void update_time_tool_actions();
    // Opens a tool's dialog without blocking; it goes when it closes.
    void open_tool_dialog(QDialog *dialog);

    QPointer<Mp4CommandLock> lock_;
    QPushButton *add_to_mp4_button_ = nullptr;

    CaptureGroup *capture_group_ = nullptr;
    PreviewPanel *preview_panel_ = nullptr;
    QLineEdit *entry_time_ = nullptr;
    QLineEdit *entry_name_ = nullptr;
    ChapterDocument *document_ = nullptr;
    Thumbnailer *thumbnails_ = nullptr;
    CreatorFileCommands *file_commands_ = nullptr;
    CreatorTimeTools *time_tools_ = nullptr;
    CreatorPasteCommands *paste_commands_ = nullptr;
    CreatorMp4Commands *mp4_commands_ = nullptr;
    ChapterListModel *model_ = nullptr;
    ChapterItemDelegate *delegate_ = nullptr;
    QTreeView *tree_ = nullptr;
    QLabel *status_line_ = nullptr;
    QMenu *context_menu_ = nullptr;
    QAction *edit_name_action_ = nullptr;
    QAction *edit_time_action_ = nullptr;
    QAction *delete_action_ = nullptr;
    QAction *paste_action_ = nullptr;
    QAction *copy_action_ = nullptr;
    QAction *cut_action_ = nullptr;
    QMenu *copy_as_menu_ = nullptr;
    QMenu *recent_menu_ = nullptr;
    QMenu *columns_menu_ = nullptr;
    QSet<int> shown_columns_; // optional columns the user asked for
    QAction *undo_action_ = nullptr;
    QAction *redo_action_ = nullptr;
    QList<QAction *> time_tool_actions_; // the entries of the context menu
    QAction *go_to_action_ = nullptr;
    QLabel *check_line_ = nullptr;
};

} // namespace sorvane
