#pragma once

#include "core/chapters/chapter.h"
#include "core/chapters/chapter_tools.h"
#include "core/formats/chapter_format.h"
#include "core/settings/recent_files.h"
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

class CaptureGroup;
class ChapterDocument;
class ChapterItemDelegate;
class ChapterListModel;
class ChapterRecovery;
struct ChapterFileRead;
class Mp4CommandLock;
class PlayerClient;
class PreviewPanel;

// The Creator tab: the widgets and wiring over a chapter document (the list,
// its file and media, its undo stack and recovery file): the list's view,
// whose model presents the document, the commands that act on the document,
// and the capture group, whose link to the media player fills in chapter
// times.
class ChapterCreatorTab : public QWidget {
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
    ChapterListModel *model() const { return model_; }
    QUndoStack *undo_stack() const;
    // True while the list differs from what was last loaded or saved.
    bool is_modified() const;
    // The program that the MP4 command starts.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }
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
    // The chapter files last loaded or saved, newest first (at most 10),
    // kept between runs; the "Open Recent" menu lists them.
    QStringList recent_files() const;
    QMenu *recent_menu() const { return recent_menu_; }
    // The list header's menu: the optional columns (End, URL, Image,
    // Hidden), each shown when ticked or when a chapter has that field.
    QMenu *columns_menu();
    // Keeps the list in a recovery file while it is modified (tests give
    // their own; the program's lives in its data folder).
    void set_recovery(ChapterRecovery *recovery);
    ChapterRecovery *recovery() const;

    // Before the window closes: with unsaved changes, asks whether to save
    // them. True when the window may close (nothing unsaved, saved, or
    // discarded); false on Cancel or when the save did not happen.
    bool confirm_close();
    // The list is given up on purpose (the window closes): its recovery file goes.
    void discard_recovery();
    // After a crash: offers a list that an earlier run kept and never saved.
    void offer_recovered_list();

    // The time tools (time_tools.cpp). Each dialog is made filled in from the
    // list and its selection, owned by the tab; its OK runs the tool's slot
    // below with what it holds. The tool's command opens it.
    ShiftDialog *shift_dialog();
    DriftDialog *drift_dialog();
    EveryDialog *every_dialog();
    RenameDialog *rename_dialog();

public slots:
    // Chapter list
    void add_chapter();
    // Deletes the selected chapters.
    void delete_chapter();
    // Ctrl+C: the selected chapters to the clipboard, in Sorvane's own format
    // or in format ("Copy As"); the text copied (empty: nothing selected).
    QString copy_chapters(std::optional<ChapterFormat> format = std::nullopt);
    // Ctrl+X: copies the selected chapters, then deletes them (one undo step).
    void cut_chapters();
    // The media the list is for: reads its length with the MP4 reader and
    // puts both into the document (a length that does not read is left
    // unknown, and the status line says why). "Media…" asks for the file.
    void set_media_file(const QString &path);
    void choose_media();
    // Loads one of the recent files ("Open Recent").
    void open_recent(const QString &path);
    void clear_all();

    // In-place editing: opens the editor over the cell of row in column
    // ("time", "name", "end", "url" or "image").
    void start_edit(int row, const QString &column);

    // Chapter text files
    void load_from_txt();
    // Save As: asks for a file name.
    void save_to_txt();
    void overwrite_txt();
    // Ctrl+S: to the current file, otherwise as Save As. True when written.
    bool save();

    // Writing the chapters into a copy of an MP4 file. Refused (nothing
    // happens) while another MP4 command runs. The list may be edited while
    // it runs: the command writes the list as it was when it started. Without
    // an input, asks for one.
    QCoro::Task<> add_chapters_to_mp4(std::optional<QString> input = std::nullopt,
                                      OutputName output_name = OutputName::Default);

    // Chapters found elsewhere (the Extractor's "Edit in Creator"), put into
    // the list as a load puts a file's: one step, replace or append asked.
    void take_chapters(const ChapterList &chapters, const QString &from);

    // Ctrl+V: a copied list in any chapter format goes into the list as a
    // load does; a plain list of names renames the chapters in order (asked
    // first).
    void paste_chapters(const QString &text);

    // "Check…": a dialog (not modal, CheckDialog) listing what YouTube and MP4
    // files make of the list, with a button per obvious fix, each shown
    // before it applies (then one undo step).
    QDialog *open_check_dialog();

    // A file dropped on the tab: a chapter text file loads, an MP4-family
    // file starts "Add to MP4", anything else is refused in the status line.
    void open_dropped(const QList<QUrl> &urls);

    // The time tools. Each edit is one undo step; a refused one shows why in
    // an error box and changes nothing. The selection follows the chapters.
    // Shift by amount_text (parse_time_amount).
    void shift_chapters_by(const QString &amount_text, ToolScope scope);
    void fix_drift_between(DriftPoint first, DriftPoint second);
    // Chapters every interval up to length; with a list that has chapters,
    // asks whether they replace it or join it.
    void add_chapters_every(qint64 interval_ms, qint64 length_ms, const QString &name_template);
    // The same up to the length of an MP4 file, read by MP4Box on the shared
    // one-command lock (refused while another MP4 command runs).
    QCoro::Task<> add_chapters_every_in_file(qint64 interval_ms, QString mp4_file,
                                             QString name_template);
    void rename_from_template(const QString &name_template, ToolScope scope);
    // "Go to Chapter": the player to the chosen chapter's time, as the list
    // shows it.
    QCoro::Task<> go_to_chapter();
    // Moves the chosen chapter by amount_ms, keeping it selected; with
    // "Follow in player" ticked and the player answering, the player follows.
    QCoro::Task<> nudge_chosen(qint64 amount_ms);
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
    // A chapter file was loaded or saved: it heads the recent files.
    void remember_recent(const QString &path);
    void update_recent_menu();
    void update_optional_columns();
    void set_status(const QString &text);
    // Puts a chapter time taken from the player into the time field.
    void show_position(const QString &time, const QString &status);
    // Reads path and puts it into the list as "Load from TXT" does.
    void load_file(const QString &path);
    // Writes the list to path in format; false after an error box.
    bool write_list(const QString &path, bool overwrite, ChapterFormat format);
    // Puts entries read from file (or pasted) into the list as one step:
    // in place of an empty list, else as the user answers (replace, append
    // or cancel: false).
    bool put_into_list(const ChapterList &entries, const QString &step_name,
                       const std::optional<QString> &file,
                       const ChapterSource &source = ChapterSource());
    QList<int> selected_rows() const;
    // The compatibility line under the list and its "Check…" button.
    void setup_check(QBoxLayout *list_box);
    void update_check_line();
    void select_row(int row);
    // The actions and the menu entries of the time tools (time_tools.cpp).
    void setup_time_tools();
    // The tools that need chapters are enabled while the list has them.
    void update_time_tool_actions();
    // The chapter that "Go to Chapter" and the nudge work on: the current
    // row when it is selected, else the first selected one.
    std::optional<int> chosen_row() const;
    // Puts an edit of a tool into the list as one undo step, selecting where
    // the rows went (or shows its refusal); true when it was made.
    bool apply_edit(const ChapterEdit &edit, const QList<int> &selected_before,
                    const QString &step_name);
    // Opens a tool's dialog without blocking; it goes when it closes.
    void open_tool_dialog(QDialog *dialog);

    QString mp4box_path_;
    QPointer<Mp4CommandLock> lock_;
    QPushButton *add_to_mp4_button_ = nullptr;

    CaptureGroup *capture_group_ = nullptr;
    PreviewPanel *preview_panel_ = nullptr;
    QLineEdit *entry_time_ = nullptr;
    QLineEdit *entry_name_ = nullptr;
    ChapterDocument *document_ = nullptr;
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
    RecentFiles recent_{QStringLiteral("creator/recent_files")};
    QMenu *columns_menu_ = nullptr;
    QSet<int> shown_columns_; // optional columns the user asked for
    QAction *undo_action_ = nullptr;
    QAction *redo_action_ = nullptr;
    QList<QAction *> time_tool_actions_; // the entries of the context menu
    QAction *go_to_action_ = nullptr;
    QLabel *check_line_ = nullptr;
    QPointer<QDialog> check_dialog_;
};

} // namespace sorvane
