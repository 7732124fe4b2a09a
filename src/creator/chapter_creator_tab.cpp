/*
 * Builds the page on which a chapter list is put together by hand, and keeps the rows on screen in
 * step with that list. The data is in chapters and the tree is only a view of it: adding, deleting
 * and clearing change chapters first, then call refresh_tree, so that row number and list index
 * agree. A new entry goes from the two input fields through time_to_ms and ms_to_time into
 * chapters, which is then sorted by time. The constructor runs setup_ui, which creates the widgets
 * the other methods use and connects them to the commands.
 */
#include "creator/chapter_creator_tab.h"

#include "app/settings.h"
#include "common/dialogs.h"
#include "common/event_hook.h"
#include "creator/chapter_time.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// A list view that asks for room for a given number of rows.
class ChapterTreeView : public QTreeWidget {
public:
    // Here rows sets only the preferred height; it does not limit how many items the view can
    // hold.
    ChapterTreeView(int rows, QWidget *parent) : QTreeWidget(parent), rows_(rows) {}

    // Derives the height from the font, so the row count holds when the font size changes. With a
    // header of 24 pixels, a font height of 16, 10 rows and a frame of 1, the hint is 24 + 10 * 22
    // + 2 = 246.
    QSize sizeHint() const override
    {
        QSize hint = QTreeWidget::sizeHint();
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
    // The nested layout becomes a child of layout, which then owns it, so nothing has to keep or
    // delete box.
    auto *box = new QHBoxLayout;
    box->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->addWidget(widget);
    layout->addLayout(box, stretch);
}

// Width in pixels for a line edit that shows about chars digits: the width of a zero times the
// count, plus 10 for frame and margins. At 7 pixels per zero, 15 characters give 115.
int char_width(const QWidget *widget, int chars)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 10;
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order here. Since
// frame is declared before page_alive, the guard receives the finished widget; swapping the
// declarations would make it read an unset pointer.
ChapterCreatorTab::ChapterCreatorTab(QTabWidget *parent)
    : frame(new QWidget(parent)),
      mp4box_path(QString::fromUtf8(MP4BOX_PATH)),
      mpc_port(MPC_BE_PORT),
      auto_detect_enabled(false),
      status_var(QStringLiteral("Ready")),
      page_alive(frame)
{
    setup_ui();
}

ChapterCreatorTab::~ChapterCreatorTab()
{
    // Comes first, so that pause detection is switched off before the edit state is taken down.
    stop_monitoring();
    // page_alive turns null when Qt deletes the page along with its parent. cancel_edit works on
    // the editor and the tree, both children of that page, so it may run only while the page
    // exists.
    if (page_alive)
        cancel_edit(); // else the editor went with the window
}

void ChapterCreatorTab::setup_ui()
{
    auto *page = new QVBoxLayout(frame);
    page->setContentsMargins(0, 0, 0, 0);
    // No spacing of its own, since add_spaced supplies the gaps: 5 pixels below one block and 5
    // above the next make 10.
    page->setSpacing(0);

    // 1: player control
    auto *control = new QGroupBox(QStringLiteral("MPC-BE Control"), frame);
    auto *control_row = new QHBoxLayout(control);
    control_row->setContentsMargins(10, 10, 10, 10);
    control_row->setSpacing(0);
    label_time = new QLabel(QStringLiteral("Current Time: --:--:--"), control);
    // Without a fixed format QLabel guesses whether its text is rich text.
    label_time->setTextFormat(Qt::PlainText);
    QFont time_font(QStringLiteral("Arial"));
    time_font.setPointSize(12);
    label_time->setFont(time_font);
    control_row->addSpacing(5);
    control_row->addWidget(label_time);
    control_row->addSpacing(10);
    auto *get_time_button = new QPushButton(QStringLiteral("Get Time"), control);
    control_row->addWidget(get_time_button);
    control_row->addSpacing(15);
    auto *auto_detect_box = new QCheckBox(QStringLiteral("Auto-detect on pause"), control);
    auto_detect_enabled.bind(auto_detect_box);
    QObject::connect(get_time_button, &QPushButton::clicked, frame, [this] { get_mpcbe_time(); });
    // Uses clicked rather than toggled, because setChecked does not emit clicked: a state set from
    // code does not come back through this handler. The variable has to change before
    // toggle_auto_detect is called.
    QObject::connect(auto_detect_box, &QCheckBox::clicked, frame, [this] {
        auto_detect_enabled.set(!auto_detect_enabled.get());
        toggle_auto_detect();
    });
    control_row->addWidget(auto_detect_box);
    control_row->addSpacing(10);
    control_row->addStretch(1);
    add_spaced(page, control, 10, 5);

    // 2: chapter input
    auto *input = new QGroupBox(QStringLiteral("Add Chapter"), frame);
    auto *grid = new QGridLayout(input);
    grid->setContentsMargins(15, 15, 15, 15);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("Time:"), input), 0, 0, Qt::AlignLeft);
    entry_time = new QLineEdit(input);
    entry_time->setFixedWidth(char_width(entry_time, 15));
    grid->addWidget(entry_time, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), input), 0, 2, Qt::AlignLeft);
    entry_name = new QLineEdit(input);
    entry_name->setFixedWidth(char_width(entry_name, 30));
    grid->addWidget(entry_name, 0, 3);
    auto *add_button = new QPushButton(QStringLiteral("Add Chapter"), input);
    grid->addWidget(add_button, 0, 4);
    // Column 5 holds no widget and takes up the spare width, which keeps the fields together on
    // the left.
    grid->setColumnStretch(5, 1);
    add_spaced(page, input, 10, 5);

    // Return leads through the form: from the time to the name, and from the name to add_chapter.
    QObject::connect(entry_time, &QLineEdit::returnPressed, frame,
                     [this] { entry_name->setFocus(Qt::OtherFocusReason); });
    QObject::connect(entry_name, &QLineEdit::returnPressed, frame, [this] { add_chapter(); });
    QObject::connect(add_button, &QPushButton::clicked, frame, [this] { add_chapter(); });

    // 3: chapter list
    auto *list_group = new QGroupBox(QStringLiteral("Chapter List"), frame);
    auto *list_box = new QHBoxLayout(list_group);
    list_box->setContentsMargins(10, 10, 10, 10);
    tree = new ChapterTreeView(TREEVIEW_HEIGHT, list_group);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Chapter Name")});
    // Identifiers for the columns, kept apart from the visible headings. The name editing looks
    // columns up by these values, so a heading can be reworded freely, but a changed identifier
    // must be changed there too.
    tree->headerItem()->setData(0, Qt::UserRole, QStringLiteral("time"));
    tree->headerItem()->setData(1, Qt::UserRole, QStringLiteral("name"));
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own cell editor stays off, because it would change only the item's text and leave
    // chapters with the old name.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->header()->setStretchLastSection(false);
    tree->setColumnWidth(0, 150);
    tree->setColumnWidth(1, 400);
    list_box->addWidget(tree);
    // The only block with a stretch factor, so the list gets the extra height when the window
    // grows.
    add_spaced(page, list_group, 10, 5, 1);

    // In-place name editing: double click on a cell, Return on the list view.
    EventHook::install(tree->viewport(), [this](QObject *, QEvent *event) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                on_double_click(mouse);
        }
        // The double click is passed on, so the view still handles it as usual.
        return false;
    });
    EventHook::install(tree, [this](QObject *, QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        // While a name is edited, keys that the editor passes on to its parent
        // (arrows, page keys) must not move the selection.
        if (edit_entry)
            return true;
        auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the numeric keypad has a code of its own, Key_Enter, and is passed on
        // to the view.
        if (key->key() != Qt::Key_Return)
            return false;
        on_enter_key(key);
        return true;
    });

    // These four fields change together. A non-null edit_entry is the mark of an open edit that
    // the other methods test.
    edit_entry = nullptr;
    edit_item = nullptr;
    edit_item_index.reset();
    edit_column.clear();

    // 4: command buttons
    auto *buttons = new QWidget(frame);
    auto *button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 0, 0);
    button_row->setSpacing(10);
    auto add_button_to_row = [&](const char *text) {
        auto *button = new QPushButton(QString::fromUtf8(text), buttons);
        button_row->addWidget(button);
        return button;
    };
    button_row->addSpacing(5);
    auto *delete_button = add_button_to_row("Delete Selected");
    QObject::connect(delete_button, &QPushButton::clicked, frame, [this] { delete_chapter(); });
    auto *clear_button = add_button_to_row("Clear All");
    QObject::connect(clear_button, &QPushButton::clicked, frame, [this] { clear_all(); });
    auto *load_button = add_button_to_row("Load from TXT");
    QObject::connect(load_button, &QPushButton::clicked, frame, [this] { load_from_txt(); });
    auto *overwrite_button = add_button_to_row("Overwrite");
    QObject::connect(overwrite_button, &QPushButton::clicked, frame, [this] { overwrite_txt(); });
    auto *save_button = add_button_to_row("Save to TXT");
    QObject::connect(save_button, &QPushButton::clicked, frame, [this] { save_to_txt(); });
    auto *add_mp4_button = add_button_to_row("Add to MP4");
    QObject::connect(add_mp4_button, &QPushButton::clicked, frame,
                     [this] { add_chapters_to_mp4(); });
    button_row->addStretch(1);
    add_spaced(page, buttons, 10, 5);

    // 5: status line
    page->addWidget(make_status_line(frame, status_var));
}

// On either failure the method returns before it touches the list or the fields, so the input
// stays there to be corrected.
void ChapterCreatorTab::add_chapter()
{
    const QString time_text = entry_time->text().trimmed();
    const QString name = entry_name->text().trimmed();
    if (time_text.isEmpty() || name.isEmpty()) {
        status_var.set(QStringLiteral("Please enter both time and chapter name"));
        return;
    }
    const auto milliseconds = time_to_ms(time_text);
    if (!milliseconds) {
        dialogs().show_error(frame, QStringLiteral("Error"),
                             QStringLiteral("Invalid time format: %1").arg(time_text));
        return;
    }
    // The time is stored as ms_to_time writes it, not as typed, so different spellings of one time
    // end up the same in the list.
    chapters.append(Chapter{ms_to_time(*milliseconds), name});
    // The stable sort keeps chapters with equal times in the order they were added. A time that
    // cannot be parsed counts as 0 and moves to the front.
    std::stable_sort(chapters.begin(), chapters.end(), [](const Chapter &a, const Chapter &b) {
        return time_to_ms(a.time).value_or(0) < time_to_ms(b.time).value_or(0);
    });
    refresh_tree();
    entry_time->clear();
    entry_name->clear();
    entry_name->setFocus(Qt::OtherFocusReason);
    status_var.set(QStringLiteral("Added: %1").arg(name));
}

void ChapterCreatorTab::delete_chapter()
{
    const auto selection = tree->selectedItems();
    if (selection.isEmpty())
        return;
    // The row number serves as index into chapters, which holds because refresh_tree adds one row
    // per chapter in list order. Sorting the view by itself would delete the wrong chapter.
    const int index = tree->indexOfTopLevelItem(selection.constFirst());
    if (index < 0 || index >= chapters.size())
        return;
    chapters.removeAt(index);
    refresh_tree();
    status_var.set(QStringLiteral("Chapter deleted"));
}

void ChapterCreatorTab::clear_all()
{
    if (chapters.isEmpty())
        return;
    if (!dialogs().ask_yes_no(frame, QStringLiteral("Confirm"),
                              QStringLiteral("Clear all chapters?")))
        return;
    // current_file is left as it is, so a later Overwrite still goes to the file last loaded or
    // saved.
    chapters.clear();
    refresh_tree();
    status_var.set(QStringLiteral("All chapters cleared"));
}

void ChapterCreatorTab::refresh_tree()
{
    // Deletes the items, so pointers to them, edit_item included, must not be followed afterwards;
    // finish_edit compares the pointer with the current row first. The header item with its column
    // identifiers stays.
    tree->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(chapters.size());
    for (const Chapter &chapter : chapters)
        rows.append(new QTreeWidgetItem(QStringList{chapter.time, chapter.name}));
    // The items are created without a parent; from this call on the tree owns them.
    tree->addTopLevelItems(rows);
    // No row is current or selected after a rebuild, so a second Delete does nothing until the
    // user picks a row.
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
}

std::optional<qint64> ChapterCreatorTab::time_to_ms(const QString &time_str)
{
    // The namespace has to be named: a plain time_to_ms would find this member first and call
    // itself without end.
    return sorvane::time_to_ms(time_str);
}

QString ChapterCreatorTab::ms_to_time(qint64 milliseconds_total)
{
    return sorvane::ms_to_time(milliseconds_total);
}

} // namespace sorvane
