#include "gui/creator/chapter_creator_tab.h"

#include "gui/creator/capture_group.h"
#include "core/chapters/chapter_time.h"
#include "gui/widgets/dialogs.h"
#include "core/settings/defaults.h"
#include "gui/widgets/ui.h"
#include "core/mp4/mp4_command_lock.h"
#include "gui/widgets/mp4_progress_row.h"
#include "gui/creator/chapter_list_model.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// A list view that asks for room for a given number of rows.
class ChapterTreeView : public QTreeView {
public:
    ChapterTreeView(int rows, QWidget *parent) : QTreeView(parent), rows_(rows) {}

    QSize sizeHint() const override
    {
        QSize hint = QTreeView::sizeHint();
        const int row_height = fontMetrics().height() + 6;
        hint.setHeight(header()->sizeHint().height() + rows_ * row_height + 2 * frameWidth());
        return hint;
    }

private:
    int rows_;
};

// Puts widget into layout with horizontal and vertical spacing outside it.
void add_spaced(QBoxLayout *layout, QWidget *widget, int horizontal, int vertical,
                int stretch = 0)
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->addWidget(widget);
    layout->addLayout(box, stretch);
}

} // namespace

ChapterCreatorTab::ChapterCreatorTab(QWidget *parent, Mp4CommandLock *lock)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH)),
      lock_(lock ? lock : new Mp4CommandLock(this))
{
    setup_ui();
}

ChapterCreatorTab::~ChapterCreatorTab()
{
    if (lock_ && lock_->owner() == this)
        lock_->cancel();
    // The capture group first: the requests that its player ends find no
    // field of the tab gone.
    delete capture_group_;
    capture_group_ = nullptr;
    cancel_edit();
}

PlayerClient *ChapterCreatorTab::player() const
{
    return capture_group_ ? capture_group_->player() : nullptr;
}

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
    grid->addWidget(new QLabel(QStringLiteral("Time:"), input), 0, 0, Qt::AlignLeft);
    entry_time_ = new QLineEdit(input);
    entry_time_->setObjectName(QStringLiteral("time_entry"));
    entry_time_->setFixedWidth(char_width(entry_time_, 15));
    grid->addWidget(entry_time_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), input), 0, 2, Qt::AlignLeft);
    entry_name_ = new QLineEdit(input);
    entry_name_->setObjectName(QStringLiteral("name_entry"));
    entry_name_->setFixedWidth(char_width(entry_name_, 30));
    grid->addWidget(entry_name_, 0, 3);
    auto *add_button = new QPushButton(QStringLiteral("Add Chapter"), input);
    grid->addWidget(add_button, 0, 4);
    grid->setColumnStretch(5, 1);
    add_spaced(page, input, 10, 5);

    connect(entry_time_, &QLineEdit::returnPressed, this,
            [this] { entry_name_->setFocus(Qt::OtherFocusReason); });
    connect(entry_name_, &QLineEdit::returnPressed, this, &ChapterCreatorTab::add_chapter);
    connect(add_button, &QPushButton::clicked, this, &ChapterCreatorTab::add_chapter);

    // 3: chapter list
    auto *list_group = new QGroupBox(QStringLiteral("Chapter List"), this);
    auto *list_box = new QHBoxLayout(list_group);
    list_box->setContentsMargins(10, 10, 10, 10);
    tree_ = new ChapterTreeView(TREEVIEW_HEIGHT, list_group);
    tree_->setObjectName(QStringLiteral("chapter_list"));
    model_ = new ChapterListModel(this);
    tree_->setModel(model_);
    tree_->setRootIsDecorated(false);
    tree_->setItemsExpandable(false);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->header()->setStretchLastSection(false);
    tree_->setColumnWidth(0, 150);
    tree_->setColumnWidth(1, 400);
    list_box->addWidget(tree_);
    add_spaced(page, list_group, 10, 5, 1);

    // In-place name editing: double click on a cell, Return on the list view
    // (eventFilter).
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);

    // 4: command buttons
    auto *buttons = new QWidget(this);
    auto *button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 0, 0);
    button_row->setSpacing(10);
    const auto add_command = [&](const char *text, auto command) {
        auto *button = new QPushButton(QString::fromUtf8(text), buttons);
        button_row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
        return button;
    };
    button_row->addSpacing(5);
    add_command("Delete Selected", &ChapterCreatorTab::delete_chapter);
    add_command("Clear All", &ChapterCreatorTab::clear_all);
    add_command("Load from TXT", &ChapterCreatorTab::load_from_txt);
    add_command("Overwrite", &ChapterCreatorTab::overwrite_txt);
    add_command("Save to TXT", &ChapterCreatorTab::save_to_txt);
    add_to_mp4_button_ = add_command("Add to MP4", &ChapterCreatorTab::add_chapters_to_mp4);
    add_to_mp4_button_->setObjectName(QStringLiteral("add_to_mp4"));
    // One MP4 command at a time, on every tab.
    disable_while_busy(add_to_mp4_button_, lock_);
    button_row->addStretch(1);
    add_spaced(page, buttons, 10, 5);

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
}

void ChapterCreatorTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

void ChapterCreatorTab::show_position(const QString &time, const QString &status)
{
    entry_time_->clear();
    entry_time_->insert(time);
    entry_name_->setFocus(Qt::OtherFocusReason);
    set_status(status);
}

void ChapterCreatorTab::set_chapters(const ChapterList &chapters)
{
    chapters_ = chapters;
    refresh_tree();
}

void ChapterCreatorTab::add_chapter()
{
    const QString time_text = entry_time_->text().trimmed();
    const QString name = entry_name_->text().trimmed();
    if (time_text.isEmpty() || name.isEmpty()) {
        set_status(QStringLiteral("Please enter both time and chapter name"));
        return;
    }
    const auto milliseconds = time_to_ms(time_text);
    if (!milliseconds) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("Invalid time format: %1").arg(time_text));
        return;
    }
    chapters_.append(Chapter{ms_to_time(*milliseconds), name});
    sort_by_time(chapters_);
    refresh_tree();
    entry_time_->clear();
    entry_name_->clear();
    entry_name_->setFocus(Qt::OtherFocusReason);
    set_status(QStringLiteral("Added: %1").arg(name));
}

void ChapterCreatorTab::delete_chapter()
{
    const QModelIndexList selection = tree_->selectionModel()->selectedRows();
    if (selection.isEmpty())
        return;
    const int index = selection.constFirst().row();
    if (index < 0 || index >= chapters_.size())
        return;
    chapters_.removeAt(index);
    refresh_tree();
    set_status(QStringLiteral("Chapter deleted"));
}

void ChapterCreatorTab::clear_all()
{
    if (chapters_.isEmpty())
        return;
    if (!dialogs().ask_yes_no(this, QStringLiteral("Confirm"),
                              QStringLiteral("Clear all chapters?")))
        return;
    chapters_.clear();
    refresh_tree();
    set_status(QStringLiteral("All chapters cleared"));
}

void ChapterCreatorTab::refresh_tree()
{
    model_->reset(chapters_);
    tree_->setCurrentIndex(QModelIndex());
    tree_->clearSelection();
}

bool ChapterCreatorTab::eventFilter(QObject *watched, QEvent *event)
{
    if (edit_entry_ && watched == edit_entry_)
        return editor_event(event);
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            on_double_click(mouse);
        return false;
    }
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        // While a name is edited, keys that the editor passes on to its parent
        // (arrows, page keys) must not move the selection.
        if (edit_entry_)
            return true;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return)
            return false;
        on_enter_key(key);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvane
