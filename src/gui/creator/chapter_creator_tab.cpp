/*
 * Builds the page on which a chapter list is typed in, edited, checked, saved and written into MP4
 * files, and connects its buttons, keys, menus and file drops to the objects that do the work. The
 * chapters live in one ChapterDocument, which the list model, the command objects, the time tools
 * and the preview share. Edits go to the document, and signals from it and the model refresh the
 * optional columns and the check line. Construction has a fixed order: widgets first, then the
 * time tools, which take the capture group, then the actions, which attach to the list view.
 */
#include "gui/creator/chapter_creator_tab.h"

#include "core/chapters/chapter_recovery.h"
#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/formats/chapter_writing.h"
#include "core/formats/compatibility_check.h"
#include "core/text/text_codec.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/settings/defaults.h"
#include "gui/widgets/file_drops.h"
#include "core/mp4/mp4_family.h"
#include "core/files/files.h"
#include "gui/creator/capture_group.h"
#include "core/thumbnails/thumbnailer.h"
#include "gui/creator/chapter_item_delegate.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/creator/creator_file_commands.h"
#include "gui/creator/creator_mp4_commands.h"
#include "gui/creator/creator_paste_commands.h"
#include "gui/creator/creator_time_tools.h"
#include "gui/preview/preview_panel.h"
#include "gui/jobs/queue_button.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/mp4_progress_row.h"
#include "gui/widgets/ui.h"
#include "gui/widgets/youtube_export.h"

#include <QAction>
#include <QUrl>
#include <QMimeData>
#include <QFileInfo>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// A list view that asks for room for a given number of rows.
class ChapterTreeView : public QTreeView {
public:
    ChapterTreeView(int rows, QWidget *parent) : QTreeView(parent), rows_(rows) {}

    // The preferred height is the header, rows_ rows and the frame at top and bottom; the width
    // stays what QTreeView asks for. With a font 16 pixels high and 10 rows, the rows take 10 * 22
    // = 220 pixels. It is a hint, so the layout may still give the view more or less.
    QSize sizeHint() const override
    {
        QSize hint = QTreeView::sizeHint();
        // Estimated from the font instead of measured on a row, so the hint does not depend on the
        // list having any rows.
        const int row_height = fontMetrics().height() + 6;
        hint.setHeight(header()->sizeHint().height() + rows_ * row_height + 2 * frameWidth());
        return hint;
    }

private:
    // The number of rows that sizeHint makes room for, not a limit on the rows shown.
    int rows_;
};

// Puts widget into layout with horizontal and vertical spacing outside it.
void add_spaced(QBoxLayout *layout, QWidget *widget, int horizontal, int vertical,
                int stretch = 0)
{
    // The margins belong to a layout wrapped around the widget, so the widget itself needs no
    // change. The box is created without a parent; addLayout hands it to the outer layout, which
    // then owns it. The stretch counts in the outer layout.
    auto *box = new QHBoxLayout;
    box->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->addWidget(widget);
    layout->addLayout(box, stretch);
}

// "Save (Ctrl+S)": a tooltip that names the command's keys, as the platform
// writes them.
QString with_keys(const QString &text, const QKeySequence &keys)
{
    // A standard key can have no binding on a platform; the text then stands alone, without empty
    // parentheses.
    if (keys.isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text, keys.toString(QKeySequence::NativeText));
}

// A file whose extension one of the readable chapter formats uses.
bool is_chapter_file(const QString &path)
{
    // Both sides of the comparison below are lowered, so "LIST.TXT" matches as "list.txt" does.
    const QString extension = path_extension(path).toLower();
    // Without this return, a file with no extension would match a pattern that consists of a
    // single star, since nothing is left of it after mid(1).
    if (extension.isEmpty())
        return false;
    // One format can name several patterns, separated by spaces. mid(1) drops the first character,
    // so "*.vtt" is compared as ".vtt"; the extension therefore has to carry its dot.
    for (const ChapterFormat format : readable_chapter_formats())
        for (const QString &pattern :
             chapter_format_info(format).patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (pattern.mid(1).toLower() == extension)
                return true;
    return false;
}

// The steps of a nudge: Alt+Left and Alt+Right, with Shift the larger one.
constexpr qint64 NUDGE_MS = 100;
// Ten times the plain step. Both constants are positive; the actions in setup_time_tools add the
// minus sign for a move to an earlier time.
constexpr qint64 LARGE_NUDGE_MS = 1000;

} // namespace

// C++ initializes members in the order of their declaration, so lock_ and document_ have to be
// declared before the command objects that receive them. A lock passed in can be shared with other
// tabs; without one the tab makes its own as a child, and the code after this can rely on having a
// lock.
ChapterCreatorTab::ChapterCreatorTab(QWidget *parent, Mp4CommandLock *lock)
    : QWidget(parent), lock_(lock ? lock : new Mp4CommandLock(this)), document_(new ChapterDocument(this)),
      file_commands_(new CreatorFileCommands(document_, *this, this)),
      paste_commands_(new CreatorPasteCommands(document_, *this, this)),
      mp4_commands_(new CreatorMp4Commands(document_, *this, lock_, this))
{
    // Qt sends drag and drop events just to widgets that ask for them; dragEnterEvent and
    // dropEvent depend on this call.
    setAcceptDrops(true);
    setup_ui();
    // Has to follow setup_ui, which creates the capture group passed here.
    time_tools_ = new CreatorTimeTools(document_, *this, capture_group_, this);
    // Needs the list view from setup_ui, since the list's own keys are attached to it.
    setup_actions();
    setup_time_tools();
}

// The teardown is spelled out because Qt deletes the remaining child objects in the base class
// destructor, when the members of this class are already gone. Whatever still calls back into the
// tab has to be ended in this body.
ChapterCreatorTab::~ChapterCreatorTab()
{
    // The lock can be shared, so a running command is cancelled only when this tab owns the lock.
    // A command of another owner goes on.
    if (lock_ && lock_->owner() == this)
        lock_->cancel();
    // The capture group first: the requests that its player ends find no
    // field of the tab gone.
    delete capture_group_;
    // player() tests this pointer, so a call during the rest of the teardown gets nullptr and not
    // the player of a deleted group.
    capture_group_ = nullptr;
    // An open editor commits into a model that is still whole.
    if (tree_)
        tree_->setModel(nullptr);
}

void ChapterCreatorTab::set_mp4box_path(const QString &path)
{
    mp4_commands_->set_mp4box_path(path);
}

const ChapterList &ChapterCreatorTab::chapters() const
{
    return document_->chapters();
}

// Replaces the list and passes the present file back in, so the list stays tied to the same path.
// set_current_file is the mirror image: it keeps the list and changes the path.
void ChapterCreatorTab::set_chapters(const ChapterList &chapters)
{
    document_->reset(chapters, document_->file());
}

const std::optional<QString> &ChapterCreatorTab::current_file() const
{
    return document_->file();
}

void ChapterCreatorTab::set_current_file(const std::optional<QString> &path)
{
    document_->reset(document_->chapters(), path);
}

QUndoStack *ChapterCreatorTab::undo_stack() const
{
    return document_->undo_stack();
}

bool ChapterCreatorTab::is_modified() const
{
    return document_->is_modified();
}

// Gives nullptr once the destructor has deleted the capture group, so callers have to check the
// result.
PlayerClient *ChapterCreatorTab::player() const
{
    return capture_group_ ? capture_group_->player() : nullptr;
}

// The line edit open over a cell of the list, or nullptr when no cell is being edited; is_editing
// relies on that.
QLineEdit *ChapterCreatorTab::cell_editor() const
{
    return delegate_->open_editor();
}

// Needs both an open editor and a valid cell. An editor whose cell index is no longer valid gives
// no row, just as no editor does.
std::optional<int> ChapterCreatorTab::edited_row() const
{
    const QModelIndex cell = delegate_->edited_cell();
    if (!delegate_->open_editor() || !cell.isValid())
        return std::nullopt;
    return cell.row();
}

// Builds the page from top to bottom. Within it the order follows the dependencies: the view gets
// its model before its columns are set up, and the list exists before the check line, the preview
// panel and the event filters that refer to it.
void ChapterCreatorTab::setup_ui()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // 1: player control
    capture_group_ = new CaptureGroup(this);
    add_spaced(page, capture_group_, 10, 5);

    // 2: chapter input
    auto *input = new QGroupBox(QStringLiteral("Add Chapter"), this);
    auto *grid = new QGridLayout(input);
    grid->setContentsMargins(15, 15, 15, 15);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    auto *time_label = new QLabel(QStringLiteral("Time:"), input);
    grid->addWidget(time_label, 0, 0, Qt::AlignLeft);
    entry_time_ = new QLineEdit(input);
    entry_time_->setObjectName(QStringLiteral("time_entry"));
    // Bounded on both sides, so the time field stays narrow while the name field takes the extra
    // width.
    entry_time_->setMinimumWidth(char_width(entry_time_, 15));
    entry_time_->setMaximumWidth(char_width(entry_time_, 20));
    entry_time_->setPlaceholderText(chapter_time_forms_hint());
    entry_time_->setToolTip(chapter_time_forms_tooltip());
    // There is no ampersand in the label, so the buddy brings no shortcut key, but it tells screen
    // readers which label names the field.
    time_label->setBuddy(entry_time_);
    grid->addWidget(entry_time_, 0, 1);
    auto *name_label = new QLabel(QStringLiteral("Name:"), input);
    grid->addWidget(name_label, 0, 2, Qt::AlignLeft);
    entry_name_ = new QLineEdit(input);
    entry_name_->setObjectName(QStringLiteral("name_entry"));
    entry_name_->setMinimumWidth(char_width(entry_name_, 20));
    entry_name_->setToolTip(QStringLiteral("The chapter's name. Return adds the chapter."));
    name_label->setBuddy(entry_name_);
    grid->addWidget(entry_name_, 0, 3);
    auto *add_button = new QPushButton(QStringLiteral("Add Chapter"), input);
    add_button->setToolTip(
        QStringLiteral("Adds the chapter to the list in time order (Return in either field)"));
    grid->addWidget(add_button, 0, 4);
    // The name field takes the width the window gives.
    grid->setColumnStretch(3, 1);
    add_spaced(page, input, 10, 5);

    // Return in the time field adds the chapter once it has a name, and goes
    // on to the name field otherwise.
    connect(entry_time_, &QLineEdit::returnPressed, this, [this] {
        // A name made only of spaces counts as missing here, as it does in add_chapter. Without
        // this test, Return after typing a time would just produce the message that both entries
        // are needed.
        if (entry_name_->text().trimmed().isEmpty())
            entry_name_->setFocus(Qt::OtherFocusReason);
        else
            add_chapter();
    });
    // Connected without a test, since add_chapter checks both fields itself; the button can reach
    // it with either one empty too.
    connect(entry_name_, &QLineEdit::returnPressed, this, &ChapterCreatorTab::add_chapter);
    connect(add_button, &QPushButton::clicked, this, &ChapterCreatorTab::add_chapter);

    // 3: chapter list
    auto *list_group = new QGroupBox(QStringLiteral("Chapter List"), this);
    auto *list_box = new QVBoxLayout(list_group);
    list_box->setContentsMargins(10, 10, 10, 10);
    tree_ = new ChapterTreeView(TREEVIEW_HEIGHT, list_group);
    tree_->setObjectName(QStringLiteral("chapter_list"));
    model_ = new ChapterListModel(document_, this);
    delegate_ = new ChapterItemDelegate(this);
    // The model comes before the column widths, resize modes and hidden flags below, because the
    // header has no sections to apply them to until a model is set.
    tree_->setModel(model_);
    tree_->setItemDelegate(delegate_);
    // A frame of each chapter's start, for video media.
    thumbnails_ = new Thumbnailer(this);
    delegate_->set_thumbnails(thumbnails_, model_);
    // When there is no media, an empty path is passed on instead of skipping the call, so the
    // thumbnailer learns that the former file no longer applies. The connection uses thumbnails_
    // as its context and ends with it.
    connect(document_, &ChapterDocument::media_changed, thumbnails_, [this] {
        thumbnails_->set_media(document_->media() ? document_->media()->path : QString());
    });
    connect(thumbnails_, &Thumbnailer::note, this, &ChapterCreatorTab::set_status);
    // A row's frame beside its time: the time column widens so that the time
    // is never elided (it is not narrowed again: the user may have sized it).
    connect(delegate_, &QAbstractItemDelegate::sizeHintChanged, this, [this](const QModelIndex &cell) {
        // The signal can name a cell of another column; just the time column is widened for it.
        if (cell.column() != ChapterListModel::TimeColumn)
            return;
        // This is asked outside of painting, so no option from the view is at hand. One is made up
        // with the font, palette and style of the viewport, for the delegate to measure with.
        QStyleOptionViewItem option;
        option.initFrom(tree_->viewport());
        option.widget = tree_;
        const int wanted = delegate_->sizeHint(option, cell).width();
        // The column only grows here: at 150 pixels, a wanted width of 190 sets 190, and a later
        // wish for 120 leaves it there.
        if (wanted > tree_->columnWidth(ChapterListModel::TimeColumn))
            tree_->setColumnWidth(ChapterListModel::TimeColumn, wanted);
    });
    tree_->setRootIsDecorated(false);
    tree_->setItemsExpandable(false);
    // The view measures one row and uses that height for the whole list, which keeps long lists
    // quick. It requires the delegate to give each row the same height.
    tree_->setUniformRowHeights(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // These cover the double-click and the platform's edit key. Return is handled in eventFilter,
    // and the menu actions go through start_edit.
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree_->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The time column keeps its width; the name column takes the rest.
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setSectionResizeMode(ChapterListModel::TimeColumn, QHeaderView::Interactive);
    // A starting width: the user can drag it, and the handler for sizeHintChanged can widen it.
    tree_->setColumnWidth(ChapterListModel::TimeColumn, 150);
    // The optional columns (End, URL, Image, Hidden) show when the list has
    // such fields, or when chosen from the header's menu.
    for (int column = ChapterListModel::EndColumn; column < ChapterListModel::ColumnCount; ++column)
        tree_->setColumnHidden(column, true);
    tree_->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // columns_menu() is called for each click and not once in advance, because it sets the check
    // marks to the columns' present state.
    connect(tree_->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { columns_menu()->popup(tree_->header()->mapToGlobal(at)); });
    // The two signals share one type, which the braced list needs. A change in the list's contents
    // can bring an optional column into use, so the columns are worked out again after each of
    // these signals.
    for (auto signal : {&ChapterDocument::was_reset, &ChapterDocument::media_changed})
        connect(document_, signal, this, &ChapterCreatorTab::update_optional_columns);
    connect(document_, &ChapterDocument::inserted, this, &ChapterCreatorTab::update_optional_columns);
    connect(document_, &ChapterDocument::chapter_changed, this,
            &ChapterCreatorTab::update_optional_columns);
    tree_->setToolTip(QStringLiteral("Double-click or F2 edits a time or a name; Delete removes "
                                     "the selected chapters; right-click for more"));
    list_box->addWidget(tree_);
    // Called after model_ is set, since the check line's timer listens to the model.
    setup_check(list_box);
    // The media preview beside the list.
    preview_panel_ = new PreviewPanel(document_, tree_, this);
    // The stretch of 1 is the only one given in the page's column, so extra window height goes to
    // the list and the preview while the other rows keep theirs.
    add_spaced(page, preview_panel_->beside(list_group), 10, 5, 1);
    addAction(preview_panel_->toggle_action());
    connect(preview_panel_, &PreviewPanel::status_changed, this, &ChapterCreatorTab::set_status);
    connect(preview_panel_, &PreviewPanel::edit_name_requested, this,
            [this](int row) { start_edit(row, QStringLiteral("name")); });

    // Return on the list view edits the selected row's name; the context menu.
    tree_->installEventFilter(this);
    // Key presses arrive at the view itself, but right-clicks arrive at its viewport, so
    // eventFilter has to watch both objects.
    tree_->viewport()->installEventFilter(this);

    // An empty note means there is nothing to add about the name's length, and the message then
    // ends after the name. add_chapter builds its message in the same way.
    connect(delegate_, &ChapterItemDelegate::name_committed, this, [this](const QString &name) {
        const QString note = mp4_name_length_note(name);
        set_status(note.isEmpty() ? QStringLiteral("Updated: %1").arg(name)
                                  : QStringLiteral("Updated: %1 - %2").arg(name, note));
    });
    connect(delegate_, &ChapterItemDelegate::name_refused, this, [this](const QString &why) {
        set_status(QStringLiteral("%1 (the name is unchanged)").arg(why));
    });
    connect(delegate_, &ChapterItemDelegate::time_refused, this, [this](const QString &typed) {
        set_status(QStringLiteral("Invalid time format: %1 (the time is unchanged)")
                       .arg(typed.trimmed()));
    });
    connect(delegate_, &ChapterItemDelegate::time_committed, this,
            [this](const QModelIndex &chapter) {
                // Without a valid index there is no row to look up; reading the chapter below
                // would go out of the list.
                if (!chapter.isValid())
                    return;
                // The row comes from the signal and not from the selection, so the chapter is
                // selected and scrolled to wherever it stands after its new time.
                select_row(chapter.row());
                const Chapter &edited = document_->chapters()[chapter.row()];
                set_status(QStringLiteral("Updated: %1 at %2").arg(edited.name, edited.time));
            });

    // 4: command buttons
    auto *buttons = new QWidget(this);
    auto *button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 0, 0);
    // Six buttons side by side fit the window's first width.
    button_row->setSpacing(6);
    // Makes one button and appends it to the row, so the order of the calls is the order on
    // screen. The command can be anything that connect accepts. The lambda captures by reference
    // and must not outlive setup_ui; the commands passed in therefore capture this by value.
    const auto add_command = [&](const char *text, const char *name, const QString &tip,
                                 auto command) {
        auto *button = new QPushButton(QString::fromUtf8(text), buttons);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        button_row->addWidget(button);
        connect(button, &QPushButton::clicked, this, command);
        return button;
    };
    button_row->addSpacing(5);
    // The keys in these tooltips are text only. The shortcuts themselves are set in setup_actions,
    // so a changed key has to be changed in both places.
    add_command("Delete Selected", "delete_button",
                with_keys(QStringLiteral("Removes the selected chapters"),
                          QKeySequence(QKeySequence::Delete)),
                [this] { delete_chapter(); });
    add_command("Clear All", "clear_button", QStringLiteral("Removes every chapter (undoable)"),
                [this] { clear_all(); });
    auto *load_button = add_command(
        "Load from TXT", "load_button",
        with_keys(QStringLiteral("Loads a chapter text file; right-click for Open Recent"),
                  QKeySequence(QKeySequence::Open)),
        [this] { file_commands_->load_from_txt(); });
    // Right-click on it: the files last loaded or saved.
    load_button->setContextMenuPolicy(Qt::CustomContextMenu);
    // recent_menu_ does not exist yet at this point; update_recent_menu makes it when
    // setup_actions runs. The lambda reads the member at the time of the click, so the order does
    // no harm.
    connect(load_button, &QWidget::customContextMenuRequested, this,
            [this, load_button](const QPoint &at) {
                recent_menu_->popup(load_button->mapToGlobal(at));
            });
    add_command("Overwrite", "overwrite_button",
                with_keys(QStringLiteral("Writes the list back to the file it was loaded from "
                                         "or last saved to"),
                          QKeySequence(QKeySequence::Save)),
                [this] { file_commands_->overwrite_txt(); });
    add_command("Save to TXT", "save_button",
                with_keys(QStringLiteral("Saves the list under a new name"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
                [this] { file_commands_->save_to_txt(); });
    add_to_mp4_button_ = add_command(
        "Add to MP4", "add_to_mp4",
        QStringLiteral("Writes the list into a copy of an MP4 file (both chapter kinds); the "
                       "input stays as it is. An MP4 file dropped on this tab does the same."),
        [this] { mp4_commands_->add_chapters_to_mp4(); });
    // One MP4 command at a time, on every tab.
    disable_while_busy(add_to_mp4_button_, lock_);
    button_row->addStretch(1);
    add_spaced(page, buttons, 10, 5);
    // "Add to MP4" for several files, on a row of its own: six buttons fill
    // the row at the window's first width.
    auto *queue_row = new QHBoxLayout;
    queue_row->setContentsMargins(15, 0, 10, 5);
    // The tab does not queue anything itself: the chosen paths leave it through queue_requested,
    // for whoever is connected to that signal.
    queue_row->addWidget(make_queue_button(
        this, [this](const QStringList &paths) { emit queue_requested(paths); }));
    // The media the list is for: its length flags chapters past its end and
    // ends the last chapter in the formats that write an end.
    auto *media_button = new QPushButton(QStringLiteral("Media…"), this);
    media_button->setObjectName(QStringLiteral("media_button"));
    media_button->setToolTip(QStringLiteral("The video or audio file the chapters are for: its "
                                            "length ends the last chapter"));
    connect(media_button, &QPushButton::clicked, this, [this] { file_commands_->choose_media(); });
    queue_row->addWidget(media_button);
    // "Add to MP4" with an output of the user's choosing: another name, or
    // another folder when the input's is read-only.
    auto *add_as_button = new QPushButton(QStringLiteral("Add to MP4 As…"), this);
    add_as_button->setObjectName(QStringLiteral("add_to_mp4_as"));
    add_as_button->setToolTip(QStringLiteral("As \"Add to MP4\", asking where to save the new "
                                             "file and under which name"));
    // No input path is known here, hence std::nullopt; open_dropped, by contrast, passes the
    // dropped file.
    connect(add_as_button, &QPushButton::clicked, this,
            [this] { mp4_commands_->add_chapters_to_mp4(std::nullopt, OutputName::Choose); });
    disable_while_busy(add_as_button, lock_);
    queue_row->addWidget(add_as_button);
    queue_row->addStretch(1);
    page->addLayout(queue_row);

    // 5: progress of the MP4 command
    page->addWidget(new Mp4ProgressRow(lock_, this, this));

    // 6: status line
    status_line_ = make_status_line(this);
    page->addWidget(status_line_);

    // "Get Time" takes the keyboard focus from the fields; a time taken from
    // the player goes into the time field.
    connect(capture_group_, &CaptureGroup::capture_started, this,
            [this] { setFocus(Qt::OtherFocusReason); });
    connect(capture_group_, &CaptureGroup::time_captured, this, &ChapterCreatorTab::show_position);
    connect(capture_group_, &CaptureGroup::status_changed, this, &ChapterCreatorTab::set_status);
    // Comes after the connections above, so a status the group reports on taking the document
    // would reach the status line.
    capture_group_->set_document(document_);

    // The order of Tab: the player's fields, the new chapter, the list, the commands.
    setTabOrder(entry_time_, entry_name_);
    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(entry_name_, add_button);
    setTabOrder(add_button, tree_);
}

// Adds the line with the verdict on the list, and the button for the full report, under the list
// view. Changes do not run the check directly but start a timer, so a burst of them costs one
// check.
void ChapterCreatorTab::setup_check(QBoxLayout *list_box)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    check_line_ = new QLabel(this);
    check_line_->setObjectName(QStringLiteral("check_line"));
    // A text with angle brackets is shown as it stands; automatic detection could take it for
    // HTML.
    check_line_->setTextFormat(Qt::PlainText);
    check_line_->setWordWrap(true);
    check_line_->setToolTip(QStringLiteral("What YouTube and MP4 files make of the list"));
    auto *check_button = new QPushButton(QStringLiteral("Check…"), this);
    check_button->setObjectName(QStringLiteral("check_button"));
    check_button->setToolTip(
        QStringLiteral("Lists what YouTube and MP4 files make of the list, with fixes"));
    row->addWidget(check_line_, 1);
    row->addWidget(check_button);
    list_box->addLayout(row);
    connect(check_button, &QPushButton::clicked, this, [this] { paste_commands_->open_check_dialog(); });

    // The line follows the list, a moment after its last change.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Starting a running timer begins the interval again. Changes at 0, 50 and 120 ms therefore
    // lead to a single check, at 270 ms.
    timer->setInterval(150);
    connect(timer, &QTimer::timeout, this, &ChapterCreatorTab::update_check_line);
    // QTimer::start has several overloads; the empty qOverload picks the one without arguments,
    // which keeps the interval set above and ignores what the signal carries.
    connect(model_, &QAbstractItemModel::modelReset, timer, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsInserted, timer, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsRemoved, timer, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::dataChanged, timer, qOverload<>(&QTimer::start));
    // The media's length is part of the check, so a new file can change the verdict even when no
    // row has changed.
    connect(document_, &ChapterDocument::media_changed, timer, qOverload<>(&QTimer::start));
    // Run once directly, so the line is right before the first signal arrives.
    update_check_line();
}

void ChapterCreatorTab::update_check_line()
{
    // An empty list is not checked at all; the line is blanked, which also removes the verdict on
    // chapters that have since been deleted.
    if (document_->chapters().isEmpty()) {
        check_line_->clear();
        return;
    }
    check_line_->setText(
        compatibility_summary(check_compatibility(document_->chapters(), document_->media_length_ms())));
}

// Sets up shortcuts with two different reaches. Save, load, undo and redo work wherever the focus
// is within the tab. Delete, paste, copy and cut belong to the list view and work while it has the
// focus itself, so in the entry fields and in an open cell editor the same keys keep their meaning
// for text.
void ChapterCreatorTab::setup_actions()
{
    const auto make = [this](const QString &text, const QKeySequence &keys, auto slot) {
        auto *action = new QAction(text, this);
        action->setShortcut(keys);
        // Only while the Creator is the page shown.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        // A shortcut works only for an action that belongs to a widget. Being a child object of
        // the tab is not enough.
        addAction(action);
        return action;
    };
    make(QStringLiteral("Save"), QKeySequence(QKeySequence::Save), [this] { file_commands_->save(); });
    make(QStringLiteral("Save As"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         [this] { file_commands_->save_to_txt(); });
    make(QStringLiteral("Load"), QKeySequence(QKeySequence::Open), [this] { file_commands_->load_from_txt(); });

    // The undo stack keeps this action's enabled state and its text up to date, with "Undo" as the
    // prefix before the name of the command.
    undo_action_ = document_->undo_stack()->createUndoAction(this, QStringLiteral("Undo"));
    undo_action_->setShortcuts(QKeySequence::Undo);
    undo_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(undo_action_);
    redo_action_ = document_->undo_stack()->createRedoAction(this, QStringLiteral("Redo"));
    // Ctrl+Y on every platform, besides the platform's own keys.
    QList<QKeySequence> redo_keys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Where the platform already uses Ctrl+Y for redo, as Windows does, the key is not listed a
    // second time.
    if (!redo_keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redo_keys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo_action_->setShortcuts(redo_keys);
    redo_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(redo_action_);

    // Keys of the list itself.
    delete_action_ = new QAction(QStringLiteral("Delete"), tree_);
    delete_action_->setShortcut(QKeySequence::Delete);
    // The narrow reach matters most for this key: with the one used above, Delete in the name
    // field could remove chapters instead of a character.
    delete_action_->setShortcutContext(Qt::WidgetShortcut);
    connect(delete_action_, &QAction::triggered, this, [this] { delete_chapter(); });
    tree_->addAction(delete_action_);
    paste_action_ = new QAction(QStringLiteral("Paste Chapters"), tree_);
    paste_action_->setShortcut(QKeySequence::Paste);
    paste_action_->setShortcutContext(Qt::WidgetShortcut);
    // The clipboard is read when the action runs, so it is the text of that moment that gets
    // pasted.
    connect(paste_action_, &QAction::triggered, this,
            [this] { paste_commands_->paste_chapters(QApplication::clipboard()->text()); });
    tree_->addAction(paste_action_);
    copy_action_ = new QAction(QStringLiteral("Copy"), tree_);
    copy_action_->setShortcut(QKeySequence::Copy);
    copy_action_->setShortcutContext(Qt::WidgetShortcut);
    connect(copy_action_, &QAction::triggered, this, [this] { file_commands_->copy_chapters(); });
    tree_->addAction(copy_action_);
    cut_action_ = new QAction(QStringLiteral("Cut"), tree_);
    cut_action_->setShortcut(QKeySequence::Cut);
    cut_action_->setShortcutContext(Qt::WidgetShortcut);
    connect(cut_action_, &QAction::triggered, this, [this] { file_commands_->cut_chapters(); });
    tree_->addAction(cut_action_);
    // "Copy As": the selected chapters in a format of the user's choice.
    copy_as_menu_ = new QMenu(QStringLiteral("Copy As"), this);
    copy_as_menu_->setObjectName(QStringLiteral("copy_as_menu"));
    // One entry for each writable format. The lambda keeps its own copy of format, which it needs
    // long after the loop has ended.
    for (const ChapterFormat format : writable_chapter_formats()) {
        QAction *action = copy_as_menu_->addAction(chapter_format_info(format).name);
        connect(action, &QAction::triggered, this, [this, format] { file_commands_->copy_chapters(format); });
    }
    // This first call creates recent_menu_, which the context menu and the Load button use. After
    // that, recent_changed has its entries rebuilt.
    update_recent_menu();
    connect(file_commands_, &CreatorFileCommands::recent_changed, this,
            &ChapterCreatorTab::update_recent_menu);
    edit_name_action_ = new QAction(QStringLiteral("Edit Name"), this);
    connect(edit_name_action_, &QAction::triggered, this, [this] {
        // The selection is just the condition; the row edited is the current one, and the topmost
        // selected row if none is current. With rows 2 and 5 selected and 5 current, row 5 is
        // edited. Without a selection nothing happens.
        if (const QList<int> rows = selected_rows(); !rows.isEmpty())
            start_edit(tree_->currentIndex().isValid() ? tree_->currentIndex().row() : rows.first(),
                       ChapterListModel::column_id(ChapterListModel::NameColumn));
    });
    edit_time_action_ = new QAction(QStringLiteral("Edit Time"), this);
    connect(edit_time_action_, &QAction::triggered, this, [this] {
        if (const QList<int> rows = selected_rows(); !rows.isEmpty())
            start_edit(tree_->currentIndex().isValid() ? tree_->currentIndex().row() : rows.first(),
                       ChapterListModel::column_id(ChapterListModel::TimeColumn));
    });

}

// The document holds the recovery object. The tab stores no pointer of its own, and recovery()
// reads it back from there.
void ChapterCreatorTab::set_recovery(ChapterRecovery *recovery)
{
    document_->set_recovery(recovery);
}

ChapterRecovery *ChapterCreatorTab::recovery() const
{
    return document_->recovery();
}

// Creates the actions that work on chapter times and names, and gathers those for the context menu
// in time_tool_actions_. The lambdas look up time_tools_ when they run, and the dialogs are
// requested anew each time one is opened.
void ChapterCreatorTab::setup_time_tools()
{
    const auto make = [this](const QString &text, const QKeySequence &keys, auto slot) {
        auto *action = new QAction(text, this);
        // An action without keys is not added to the tab, since it has no shortcut to offer there;
        // the context menu is where it is reached.
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // Only while the Creator is the page shown.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    const auto separator = [this] {
        auto *action = new QAction(this);
        action->setSeparator(true);
        return action;
    };

    go_to_action_ = make(QStringLiteral("Go to Chapter"), QKeySequence(Qt::CTRL | Qt::Key_G),
                         [this] { time_tools_->go_to_chapter(); });
    QAction *earlier = make(QStringLiteral("Nudge Earlier"), QKeySequence(Qt::ALT | Qt::Key_Left),
                            [this] { time_tools_->nudge_chosen(-NUDGE_MS); });
    QAction *later = make(QStringLiteral("Nudge Later"), QKeySequence(Qt::ALT | Qt::Key_Right),
                          [this] { time_tools_->nudge_chosen(NUDGE_MS); });
    // The results of these two calls are not kept, so the steps of one second are left out of the
    // menu and work by key alone.
    make(QStringLiteral("Nudge Earlier by 1 s"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left),
         [this] { time_tools_->nudge_chosen(-LARGE_NUDGE_MS); });
    make(QStringLiteral("Nudge Later by 1 s"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
         [this] { time_tools_->nudge_chosen(LARGE_NUDGE_MS); });
    QAction *shift = make(QStringLiteral("Shift…"), {}, [this] { open_tool_dialog(time_tools_->shift_dialog()); });
    // update_time_tool_actions recognizes the actions by these object names. A name changed here
    // and not there would leave the action out of the enabling rules.
    shift->setObjectName(QStringLiteral("shift_action"));
    QAction *drift = make(QStringLiteral("Fix Drift…"), {}, [this] { open_tool_dialog(time_tools_->drift_dialog()); });
    drift->setObjectName(QStringLiteral("drift_action"));
    QAction *every = make(QStringLiteral("Chapters Every…"), {},
                          [this] { open_tool_dialog(time_tools_->every_dialog()); });
    every->setObjectName(QStringLiteral("every_action"));
    QAction *rename = make(QStringLiteral("Rename…"), {}, [this] { open_tool_dialog(time_tools_->rename_dialog()); });
    rename->setObjectName(QStringLiteral("rename_action"));
    // The order here is the order in the context menu, with the separator between the commands
    // that act at once and those that open a dialog.
    time_tool_actions_ = {go_to_action_, earlier, later, separator(), shift, drift, every, rename};

    // The capture group's request takes the same path as Ctrl+G, so both behave alike.
    connect(capture_group_, &CaptureGroup::go_to_chapter_requested, this,
            [this] { time_tools_->go_to_chapter(); });
}

// Called from context_menu() just before the menu is used, so these actions need not follow each
// change of the list. With exactly one chapter, Shift and Rename are enabled and Fix Drift, which
// needs two, is not.
void ChapterCreatorTab::update_time_tool_actions()
{
    const int count = int(document_->chapters().size());
    // std::as_const keeps the loop from detaching, and thereby copying, the Qt list.
    for (QAction *action : std::as_const(time_tool_actions_)) {
        // The separator and the actions without a rule here match no name and keep their state;
        // Chapters Every is one of them, so it stays available for an empty list.
        const QString name = action->objectName();
        if (name == QLatin1String("shift_action") || name == QLatin1String("rename_action"))
            action->setEnabled(count > 0);
        else if (name == QLatin1String("drift_action"))
            action->setEnabled(count > 1);
    }
}

// The dialog deletes itself on closing, so callers pass one made for this call and keep no pointer
// to it. open() returns at once, before the user has answered, so no result can be read after it.
void ChapterCreatorTab::open_tool_dialog(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Built at the first call and then reused. The menu holds the same action objects as the keys, not
// copies, so it needs setup_actions and setup_time_tools to have run.
QMenu *ChapterCreatorTab::context_menu()
{
    if (!context_menu_) {
        context_menu_ = new QMenu(this);
        context_menu_->setObjectName(QStringLiteral("chapter_list_menu"));
        context_menu_->addAction(edit_name_action_);
        context_menu_->addAction(edit_time_action_);
        context_menu_->addAction(delete_action_);
        context_menu_->addAction(cut_action_);
        context_menu_->addAction(copy_action_);
        context_menu_->addMenu(copy_as_menu_);
        context_menu_->addAction(paste_action_);
        context_menu_->addSeparator();
        context_menu_->addMenu(recent_menu_);
        context_menu_->addSeparator();
        context_menu_->addActions(time_tool_actions_);
        context_menu_->addSeparator();
        context_menu_->addAction(undo_action_);
        context_menu_->addAction(redo_action_);
        context_menu_->addSeparator();
        context_menu_->addAction(delegate_->thumbnails_action());
    }
    const bool any = !selected_rows().isEmpty();
    edit_name_action_->setEnabled(any);
    edit_time_action_->setEnabled(any);
    delete_action_->setEnabled(any);
    cut_action_->setEnabled(any);
    copy_action_->setEnabled(any);
    copy_as_menu_->setEnabled(any);
    update_time_tool_actions();
    return context_menu_;
}

// The menu is built once, with one checkable entry for each optional column, and its check marks
// are brought up to date at each call.
QMenu *ChapterCreatorTab::columns_menu()
{
    if (!columns_menu_) {
        columns_menu_ = new QMenu(this);
        columns_menu_->setObjectName(QStringLiteral("columns_menu"));
        for (int column = ChapterListModel::EndColumn; column < ChapterListModel::ColumnCount;
             ++column) {
            QAction *action = columns_menu_->addAction(
                model_->headerData(column, Qt::Horizontal).toString());
            action->setCheckable(true);
            // Unticking withdraws the user's choice but does not force the column away: one that
            // the list uses stays visible, and its tick is back the next time the menu opens.
            connect(action, &QAction::toggled, this, [this, column](bool on) {
                if (on)
                    shown_columns_.insert(column);
                else
                    shown_columns_.remove(column);
                update_optional_columns();
            });
        }
    }
    // Entry i stands for column EndColumn + i, because the loop above adds one action per column
    // in that order. Another entry in this menu would shift the match.
    const QList<QAction *> actions = columns_menu_->actions();
    for (int i = 0; i < actions.size(); ++i) {
        // Without the blocker, setChecked would emit toggled, and a column that shows because the
        // list uses it would be recorded as the user's own choice and stay after its fields are
        // gone.
        const QSignalBlocker quiet(actions[i]);
        actions[i]->setChecked(!tree_->isColumnHidden(ChapterListModel::EndColumn + i));
    }
    return columns_menu_;
}

void ChapterCreatorTab::update_optional_columns()
{
    // A column is hidden when neither reason to show it holds. A ticked End column without values
    // stays visible, and so does an unticked one with values.
    for (int column = ChapterListModel::EndColumn; column < ChapterListModel::ColumnCount; ++column)
        tree_->setColumnHidden(column,
                               !model_->column_in_use(column) && !shown_columns_.contains(column));
}

void ChapterCreatorTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

// Puts a time taken from the player into the entry field and moves on to the name, the next thing
// to type.
void ChapterCreatorTab::show_position(const QString &time, const QString &status)
{
    // Clearing and inserting keeps the field's undo history, which setText would reset, so the
    // text replaced here can be brought back.
    entry_time_->clear();
    entry_time_->insert(time);
    entry_name_->setFocus(Qt::OtherFocusReason);
    set_status(status);
}

QList<int> ChapterCreatorTab::selected_rows() const
{
    QList<int> rows;
    for (const QModelIndex &index : tree_->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model gives the rows in the order of selection. Sorted, rows.first() is the
    // topmost one, which the callers rely on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Sets the current cell and the selection in one call, so row ends up as both the current row and
// the only one selected.
void ChapterCreatorTab::select_row(int row)
{
    const QModelIndex index = model_->index(row, ChapterListModel::TimeColumn);
    tree_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(index);
}

void ChapterCreatorTab::select_rows(const QList<int> &rows)
{
    QItemSelection selection;
    for (const int row : rows)
        // Every column, the hidden ones too: a row counts as selected when
        // all its cells are.
        selection.select(model_->index(row, 0),
                         model_->index(row, ChapterListModel::ColumnCount - 1));
    QItemSelectionModel *selection_model = tree_->selectionModel();
    // Drops the selection but leaves the current index alone. An empty list of rows therefore just
    // deselects everything.
    selection_model->clearSelection();
    if (rows.isEmpty())
        return;
    // NoUpdate makes the first row current without touching the selection, which the next call
    // sets as a whole. For rows 2 and 5, row 2 becomes current and both are selected.
    selection_model->setCurrentIndex(model_->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    selection_model->select(selection, QItemSelectionModel::Select);
    tree_->scrollTo(model_->index(rows.first(), 0));
}

void ChapterCreatorTab::clear_selection()
{
    // The current index goes too, not just the selection, so that no leftover current row is
    // picked up by a later edit command.
    tree_->setCurrentIndex(QModelIndex());
    tree_->clearSelection();
}

// The current row counts only while it is selected; Ctrl+click can deselect it and leave it
// current. With 4 current but deselected and rows 1 and 6 selected, the result is 1. Without a
// selection there is no chosen row.
std::optional<int> ChapterCreatorTab::chosen_row() const
{
    const QModelIndex current = tree_->currentIndex();
    if (current.isValid() && tree_->selectionModel()->isRowSelected(current.row()))
        return current.row();
    const QList<int> rows = selected_rows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

bool ChapterCreatorTab::is_editing() const
{
    return delegate_->open_editor() != nullptr;
}

// Checks first for missing entries, then the name, then the time, and stops at the first problem.
// The fields are cleared only after the chapter is in the document, so a refused entry can be
// corrected without typing it all again.
void ChapterCreatorTab::add_chapter()
{
    const QString time_text = entry_time_->text().trimmed();
    const QString name = entry_name_->text().trimmed();
    if (time_text.isEmpty() || name.isEmpty()) {
        set_status(QStringLiteral("Please enter both time and chapter name"));
        return;
    }
    // An empty refusal means that the name is accepted; otherwise it is the text to show.
    if (const QString refusal = ChapterDocument::name_refusal(name); !refusal.isEmpty()) {
        dialogs().show_error(this, QStringLiteral("Error"), refusal);
        entry_name_->setFocus(Qt::OtherFocusReason);
        entry_name_->selectAll();
        return;
    }
    const auto milliseconds = time_to_ms(time_text);
    // Tests whether there is a value, not whether it is zero, so a chapter at the very start is
    // accepted.
    if (!milliseconds) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("Invalid time format: %1").arg(time_text));
        // Back to the field, the text selected for typing it again.
        entry_time_->setFocus(Qt::OtherFocusReason);
        entry_time_->selectAll();
        return;
    }
    // Converting to milliseconds and back stores the time in the one form that ms_to_time writes,
    // whichever accepted form was typed. The row comes from the document, since the new chapter
    // need not be the last.
    const int row = document_->add(Chapter{ms_to_time(*milliseconds), name});
    tree_->scrollTo(model_->index(row, ChapterListModel::TimeColumn));
    entry_time_->clear();
    entry_name_->clear();
    // Ready for the next chapter.
    entry_time_->setFocus(Qt::OtherFocusReason);
    const QString note = mp4_name_length_note(name);
    set_status(note.isEmpty() ? QStringLiteral("Added: %1").arg(name)
                              : QStringLiteral("Added: %1 - %2").arg(name, note));
}

void ChapterCreatorTab::delete_chapter()
{
    const QList<int> rows = selected_rows();
    if (rows.isEmpty())
        return;
    // The rows are removed in one call because their numbers hold for the list as it is now.
    // Removed one by one from the top, taking out row 1 would turn the old row 3 into row 2.
    document_->remove_rows(rows);
    // Leaves nothing selected, so a second press of Delete does nothing instead of removing a
    // chapter that moved up.
    clear_selection();
    set_status(rows.size() == 1 ? QStringLiteral("Chapter deleted")
                                : QStringLiteral("%1 chapters deleted").arg(rows.size()));
}

void ChapterCreatorTab::clear_all()
{
    // With nothing to clear, the question is not asked and the status line keeps its text.
    if (document_->chapters().isEmpty())
        return;
    if (!dialogs().ask_yes_no(this, QStringLiteral("Confirm"),
                              QStringLiteral("Clear all chapters?")))
        return;
    document_->clear();
    set_status(QStringLiteral("All chapters cleared"));
}

// Opens the editor on one cell, with the column given by its text id. The preview panel, the menu
// actions and Return all come through here.
void ChapterCreatorTab::start_edit(int row, const QString &column)
{
    const int column_number = ChapterListModel::column_of(column);
    // A row outside the list or an unknown column id is ignored without a message; column_of
    // signals the latter with a negative number.
    if (row < 0 || row >= model_->rowCount() || column_number < 0)
        return;
    // An optional column shows while it is edited, and stays.
    if (tree_->isColumnHidden(column_number)) {
        // Done before the edit, because a hidden column has no area on screen in which an editor
        // could be placed. Recording it as chosen keeps update_optional_columns from hiding it
        // again while it is still empty.
        shown_columns_.insert(column_number);
        update_optional_columns();
    }
    const QModelIndex cell = model_->index(row, column_number);
    tree_->selectionModel()->setCurrentIndex(
        cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollTo(cell);
    // This call does not depend on the edit triggers set in setup_ui, but the model has to report
    // the cell as editable.
    tree_->edit(cell);
}

bool ChapterCreatorTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return on the list edits the name of the current row.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !delegate_->open_editor()) {
            // While an editor is open this branch is skipped, since Return then belongs to the
            // running edit.
            const QList<int> rows = selected_rows();
            if (!rows.isEmpty())
                start_edit(tree_->currentIndex().isValid() ? tree_->currentIndex().row()
                                                           : rows.first(),
                           ChapterListModel::column_id(ChapterListModel::NameColumn));
            // The key is consumed even without a selection, so the view's own handling of Return
            // does not follow.
            return true;
        }
    }
    if (watched == tree_->viewport() && event->type() == QEvent::ContextMenu) {
        auto *menu_event = static_cast<QContextMenuEvent *>(event);
        // A right-click on a row not selected makes it the selection first.
        const QModelIndex under = tree_->indexAt(menu_event->pos());
        // A right-click on a row that is already selected keeps a selection of several rows, so
        // the menu applies to all of them. Below the last row the index is invalid and the
        // selection stays as it is.
        if (under.isValid() && !tree_->selectionModel()->isRowSelected(under.row()))
            select_row(under.row());
        // Fetched after the selection is settled, because context_menu() sets the enabled state of
        // its actions from the selected rows. popup() returns at once, without waiting for a
        // choice.
        context_menu()->popup(menu_event->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChapterCreatorTab::update_recent_menu()
{
    // The menu object is made once and refilled afterwards, since the context menu holds on to
    // this very object.
    if (!recent_menu_) {
        recent_menu_ = new QMenu(QStringLiteral("Open Recent"), this);
        recent_menu_->setObjectName(QStringLiteral("recent_menu"));
    }
    // Also deletes the old actions, which belong to the menu, and their connections with them.
    recent_menu_->clear();
    const QStringList paths = file_commands_->recent_files();
    // The digit is the position modulo 10: the first entry gets 1, the ninth 9, the tenth 0, and
    // an eleventh would share 1 with the first. Both values go into a single arg call, so a file
    // name that contains %1 is left as it is.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // "&1 episode.json": a key per entry; the full path as its tip.
        QAction *action = recent_menu_->addAction(
            QStringLiteral("&%1 %2").arg(QString::number((i + 1) % 10), QFileInfo(path).fileName()));
        action->setToolTip(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { file_commands_->open_recent(path); });
    }
    recent_menu_->setToolTipsVisible(true);
    // With no recent files the submenu is greyed out instead of opening empty.
    recent_menu_->setEnabled(!paths.isEmpty());
}

void ChapterCreatorTab::dragEnterEvent(QDragEnterEvent *event)
{
    accept_file_drags(event);
}

void ChapterCreatorTab::dropEvent(QDropEvent *event)
{
    // The drop is accepted before the file is looked at; if it turns out to be unusable,
    // open_dropped says so in the status line.
    event->acceptProposedAction();
    open_dropped(event->mimeData()->urls());
}

// Takes one file from the drop and sends it by kind. The first match wins, so the order counts: a
// file of the MP4 family goes to the MP4 command even if the preview could play it as media, too.
void ChapterCreatorTab::open_dropped(const QList<QUrl> &urls)
{
    QString why;
    // Without a usable file, why holds the reason, which goes to the status line as it is.
    const std::optional<QString> path = dropped_file(urls, why);
    if (!path) {
        set_status(why);
        return;
    }
    if (has_mp4_family_extension(*path)) {
        mp4_commands_->add_chapters_to_mp4(*path);
        return;
    }
    if (is_chapter_file(*path)) {
        file_commands_->load_file(*path);
        return;
    }
    // Other media the preview plays: the media the list is for.
    if (PreviewPanel::is_media_file(*path)) {
        put_media_file(*document_, *this, *path);
        return;
    }
    // The extensions in this message are written out by hand, while the decision comes from the
    // three checks above. A new format has to be added to the text separately.
    set_status(QStringLiteral("Cannot open %1: neither a chapter file (.txt, .vtt, .xml, .json, "
                              ".cue) nor a media file (.mp4, .m4v, .m4a, .m4b, .mov, .mkv, .webm, "
                              ".mp3, …)")
                   .arg(path_file_name(*path)));
}

} // namespace sorvane
