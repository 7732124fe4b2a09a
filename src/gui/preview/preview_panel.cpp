/*
 * Puts the media preview, its controls and the chapter timeline into one panel beside the chapter
 * list, and keeps the three in step. A change of the document's media shows or hides the panel,
 * and while it is visible the file is opened in the preview. Choosing a chapter, or moving the
 * chosen one, seeks the preview to it when following is on. In the other direction, marking and
 * moving write the preview's position into the document. Since a seek takes time, a mark or move
 * asked meanwhile is kept in pending_ and carried out when the preview settles. Keys reach the
 * panel through an event filter that also watches the list.
 */
#include "gui/preview/preview_panel.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "gui/preview/mpv_preview.h"
#include "gui/timeline/chapter_timeline.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace sorvane {

namespace {

const QString SHOWN_KEY = QStringLiteral("creator/preview_shown");
const QString SPLITTER_KEY = QStringLiteral("creator/preview_splitter");
const QString FOLLOW_KEY = QStringLiteral("creator/preview_follow");

// The jumps of the arrow keys: 5 s, with Shift 1 s, with Ctrl 30 s.
qint64 jump_ms(Qt::KeyboardModifiers modifiers)
{
    // Ctrl is tested first, so Ctrl with Shift jumps 30 s.
    if (modifiers & Qt::ControlModifier)
        return 30000;
    if (modifiers & Qt::ShiftModifier)
        return 1000;
    return 5000;
}

// Fills the speed box. The doubling in shuttle() from 1 passes only through values listed here: 2,
// 4 and 8.
constexpr double SPEEDS[] = {0.25, 0.5, 1, 1.5, 2, 4, 8};

} // namespace

// Builds the widgets and makes the connections. Saved settings are put into the controls before
// their signals are connected, so restoring them does not write them back.
PreviewPanel::PreviewPanel(ChapterDocument *document, QTreeView *list, QWidget *parent)
    : QWidget(parent), document_(document), list_(list)
{
    setObjectName(QStringLiteral("preview_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    preview_ = new MpvPreview(this);
    column->addWidget(preview_, 1);
    message_label_ = new QLabel(this);
    message_label_->setObjectName(QStringLiteral("preview_message"));
    message_label_->setWordWrap(true);
    message_label_->hide();
    column->addWidget(message_label_);

    // The controls.
    auto *controls = new QHBoxLayout;
    controls->setSpacing(4);
    const auto add_button = [&](const QString &text, const QString &name, const QString &tip,
                                auto slot) {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setObjectName(name);
        button->setToolTip(tip);
        // The buttons take no focus, so it stays on the list or the preview, whose keys the event
        // filter sees; a focused button would take Space for itself.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, slot);
        controls->addWidget(button);
        return button;
    };
    add_button(QStringLiteral("◀|"), QStringLiteral("preview_step_back"),
               QStringLiteral("One frame back (,)"), [this] { preview_->step_frames(-1); });
    play_button_ = add_button(QStringLiteral("Play"), QStringLiteral("preview_play"),
                              QStringLiteral("Play or pause (Space)"),
                              [this] { preview_->toggle_playing(); });
    add_button(QStringLiteral("|▶"), QStringLiteral("preview_step_forward"),
               QStringLiteral("One frame forward (.)"), [this] { preview_->step_frames(1); });
    add_button(QStringLiteral("Mark"), QStringLiteral("preview_mark"),
               QStringLiteral("A chapter at the frame shown (M); Shift+M moves the selected "
                              "chapter there"),
               [this] { mark(); });
    follow_action_ = new QAction(QStringLiteral("Follow"), this);
    follow_action_->setCheckable(true);
    follow_action_->setChecked(QSettings().value(FOLLOW_KEY, true).toBool());
    follow_action_->setToolTip(QStringLiteral("Selecting a chapter shows its frame"));
    connect(follow_action_, &QAction::toggled, this,
            [](bool follow) { QSettings().setValue(FOLLOW_KEY, follow); });
    auto *follow_button = new QToolButton(this);
    follow_button->setObjectName(QStringLiteral("preview_follow"));
    follow_button->setDefaultAction(follow_action_);
    follow_button->setFocusPolicy(Qt::NoFocus);
    controls->addWidget(follow_button);
    time_label_ = new QLabel(this);
    time_label_->setObjectName(QStringLiteral("preview_time"));
    controls->addWidget(time_label_, 1);
    speed_box_ = new QComboBox(this);
    speed_box_->setObjectName(QStringLiteral("preview_speed"));
    speed_box_->setToolTip(QStringLiteral("Playback speed (J slower, K pause, L faster)"));
    speed_box_->setFocusPolicy(Qt::NoFocus);
    for (const double speed : SPEEDS)
        speed_box_->addItem(QStringLiteral("%1×").arg(speed), speed);
    speed_box_->setCurrentIndex(speed_box_->findData(1.0));
    // activated comes only from the user's choice, so when shuttle() sets the box the speed is not
    // sent a second time.
    connect(speed_box_, &QComboBox::activated, this,
            [this](int index) { preview_->set_speed(speed_box_->itemData(index).toDouble()); });
    controls->addWidget(speed_box_);
    volume_slider_ = new QSlider(Qt::Horizontal, this);
    volume_slider_->setObjectName(QStringLiteral("preview_volume"));
    volume_slider_->setToolTip(QStringLiteral("Volume"));
    volume_slider_->setRange(0, 100);
    // Starts from the preview's volume, before the connection, so nothing is sent back to it.
    volume_slider_->setValue(preview_->volume());
    volume_slider_->setMaximumWidth(90);
    volume_slider_->setFocusPolicy(Qt::NoFocus);
    connect(volume_slider_, &QSlider::valueChanged, preview_, &MediaPreview::set_volume);
    controls->addWidget(volume_slider_);
    column->addLayout(controls);

    // The chapters' timeline, under the preview: the playhead is the
    // preview's, a click or drag on it seeks (to the frame), a double-click on
    // a mark edits its name, and its selection is the list's.
    timeline_slot_ = new QVBoxLayout;
    timeline_slot_->setObjectName(QStringLiteral("timeline_slot"));
    column->addLayout(timeline_slot_);
    timeline_ = new ChapterTimeline(document_, this);
    timeline_->setObjectName(QStringLiteral("chapter_timeline"));
    // The timeline works on the list's own selection model, so a chapter selected in either is
    // selected in both.
    timeline_->set_selection_model(list_->selectionModel());
    timeline_slot_->addWidget(timeline_);
    connect(preview_, &MediaPreview::position_changed, timeline_, &ChapterTimeline::set_playhead_ms);
    connect(timeline_, &ChapterTimeline::seek_requested, preview_, &MediaPreview::seek_ms);
    connect(timeline_, &ChapterTimeline::edit_name_requested, this,
            &PreviewPanel::edit_name_requested);

    toggle_action_ = new QAction(QStringLiteral("Show Preview"), this);
    toggle_action_->setObjectName(QStringLiteral("preview_toggle"));
    toggle_action_->setCheckable(true);
    toggle_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    toggle_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    toggle_action_->setChecked(QSettings().value(SHOWN_KEY, true).toBool());
    // Called by hand because toggled is not connected yet. It reads toggle_action_, which
    // therefore has to exist by now.
    update_visibility();
    connect(toggle_action_, &QAction::toggled, this, [this](bool shown) {
        QSettings().setValue(SHOWN_KEY, shown);
        update_visibility();
        // Switched on but still hidden means there is no media, so the user is told why nothing
        // appears.
        if (shown && isHidden())
            emit status_changed(QStringLiteral("The preview shows once there is media: \"Media…\" or drop a file"));
    });

    connect(preview_, &MediaPreview::position_changed, this, &PreviewPanel::update_position);
    connect(preview_, &MediaPreview::media_opened, this, &PreviewPanel::on_opened);
    connect(preview_, &MediaPreview::failed, this, &PreviewPanel::on_failed);
    connect(preview_, &MediaPreview::playing_changed, this, [this](bool playing) {
        play_button_->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    });
    connect(preview_, &MediaPreview::settled, this, [this](qint64 ms) {
        // Cleared before acting, so one request is carried out once even if the mark or move leads
        // to another settling. With M pressed during a seek that ends at 5000 ms, the chapter is
        // made at 5000.
        const Pending pending = std::exchange(pending_, Pending::None);
        if (pending == Pending::Mark)
            mark_at(ms);
        else if (pending == Pending::Move)
            move_at(ms);
    });
    connect(document_, &ChapterDocument::media_changed, this, [this] {
        // Becoming visible may already open the file through showEvent(); the call below then
        // finds the same path and does nothing. It is needed when the panel was visible before and
        // only the media changed.
        update_visibility();
        if (isVisible())
            open_document_media();
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PreviewPanel::follow_selection);
    // The chosen chapter moved (dragged on the timeline, its time edited, a
    // tool): the preview follows it to its new time, once the list has taken
    // the change. A new name alone leaves the preview where it is.
    const auto follow_time = [this] {
        if (const std::optional<qint64> ms = chosen_time(); ms && ms != followed_ms_)
            follow_selection();
    };
    connect(document_, &ChapterDocument::chapter_changed, this, follow_time, Qt::QueuedConnection);
    connect(document_, &ChapterDocument::moved, this, follow_time, Qt::QueuedConnection);

    // The keys, on the panel and on the list (never in an editor of a cell:
    // it takes its own keys).
    installEventFilter(this);
    // A key the preview takes in its filter goes no further; others pass on to the panel.
    preview_->installEventFilter(this);
    list_->installEventFilter(this);
    // Gives the time label its first text, as no position has been told yet.
    update_position(0);
}

PreviewPanel::~PreviewPanel() = default;

// Judges by the last suffix alone, in any case, without opening the file: "Film.MKV" is media, a
// name without a suffix is not.
bool PreviewPanel::is_media_file(const QString &path)
{
    static const QStringList extensions{
        QStringLiteral("mkv"),  QStringLiteral("mka"), QStringLiteral("webm"), QStringLiteral("avi"),
        QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("ts"),  QStringLiteral("m2ts"),
        QStringLiteral("wmv"),  QStringLiteral("flv"), QStringLiteral("ogv"),  QStringLiteral("3gp"),
        QStringLiteral("mp3"),  QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("ogg"),
        QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("wma"),
        QStringLiteral("mp4"),  QStringLiteral("m4v"), QStringLiteral("m4a"),  QStringLiteral("m4b"),
        QStringLiteral("mov"),
    };
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

// Moves the list and this panel into a new splitter, which takes the panel's former parent. The
// caller places the splitter that is returned.
QSplitter *PreviewPanel::beside(QWidget *list_box)
{
    auto *splitter = new QSplitter(Qt::Horizontal, parentWidget());
    splitter->setObjectName(QStringLiteral("preview_splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(list_box);
    splitter->addWidget(this);
    // The list keeps the most of the width the window gains.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    // With nothing saved yet this changes nothing, and the splitter keeps its default sizes.
    splitter->restoreState(QSettings().value(SPLITTER_KEY).toByteArray());
    // restoreState also restores which side is shown: the toggle and the
    // media decide.
    splitter_ = splitter;
    update_visibility();
    connect(splitter, &QSplitter::splitterMoved, this, &PreviewPanel::save_layout);
    return splitter;
}

// The panel shows when the toggle is on and the document names a media file. Showing it leads to
// showEvent() and so to the opening of the file.
void PreviewPanel::update_visibility()
{
    const std::optional<ChapterMedia> &media = document_->media();
    const bool shown = toggle_action_->isChecked() && media && !media->path.isEmpty();
    // isHidden() tells of this panel alone, while isVisible() would also be false as long as the
    // window around it is not shown.
    if (shown == !isHidden())
        return;
    setVisible(shown);
    // Shown again, at the sizes it had.
    if (shown && splitter_)
        splitter_->restoreState(QSettings().value(SPLITTER_KEY).toByteArray());
}

void PreviewPanel::save_layout()
{
    if (splitter_)
        QSettings().setValue(SPLITTER_KEY, splitter_->saveState());
}

// Media is opened only here or while the panel is visible, so a hidden panel does not make the
// preview load its player.
void PreviewPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    open_document_media();
}

// May be called repeatedly: a path that the preview already has is left alone, so its position is
// not lost.
void PreviewPanel::open_document_media()
{
    const std::optional<ChapterMedia> &media = document_->media();
    if (!media || media->path.isEmpty() || media->path == preview_->path())
        return;
    // Hidden before open(), which can fail at once and emit failed(): on_failed() then shows the
    // label, and hiding it afterwards would lose the message.
    message_label_->hide();
    // A mark or move still waiting was meant for the former file and must not land in the new one.
    pending_ = Pending::None;
    preview_->open(media->path);
}

// Passes the player's facts on to the document and the timeline. The paths are compared because
// the document may name another file by now, and a length it already has is not replaced.
void PreviewPanel::on_opened(const MediaInfo &info)
{
    // A length the MP4 reader could not read (another kind of media) is the
    // player's.
    if (const std::optional<ChapterMedia> &media = document_->media();
        media && media->path == info.path && !media->length_ms && info.length_ms > 0)
        document_->set_media(ChapterMedia{info.path, info.length_ms});
    timeline_->set_length_ms(info.length_ms);
    timeline_->set_frame_rate(info.frame_rate);
    // open() sets the position to 0 without a signal, and the preview tells only changes, so a
    // file starting at 0 would otherwise leave the playhead and the label where the last file had
    // them.
    timeline_->set_playhead_ms(preview_->position_ms());
    update_position(preview_->position_ms());
    // The list's chapter, when one is chosen and followed.
    follow_selection();
}

void PreviewPanel::on_failed(const QString &message)
{
    message_label_->setText(message);
    message_label_->show();
    // Otherwise a waiting mark would be made at the next settling, perhaps in another file.
    pending_ = Pending::None;
    emit status_changed(QStringLiteral("Preview: %1").arg(message));
}

void PreviewPanel::update_position(qint64 ms)
{
    // Until the length is known it is -1, and the label shows the position alone.
    const qint64 length = preview_->length_ms();
    time_label_->setText(length > 0 ? QStringLiteral("%1 / %2").arg(ms_to_time(ms), ms_to_time(length))
                                    : ms_to_time(ms));
}

// Prefers the current row if it is really selected, else takes the first selected one; empty when
// nothing is selected.
std::optional<int> PreviewPanel::selected_row() const
{
    const QModelIndex current = list_->selectionModel()->currentIndex();
    if (current.isValid() && list_->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        return rows.first().row();
    return std::nullopt;
}

// The time of the current chapter, or nothing when its row is not selected, lies past the
// chapters, or has a time that time_to_ms() cannot read. Rows of the list serve directly as
// indexes into the document's chapters.
std::optional<qint64> PreviewPanel::chosen_time() const
{
    // A row chosen, not only the current one the list takes with the focus.
    const QModelIndex current = list_->selectionModel()->currentIndex();
    if (!current.isValid() || current.row() >= document_->chapters().size()
        || !list_->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return std::nullopt;
    return time_to_ms(document_->chapters()[current.row()].time);
}

void PreviewPanel::follow_selection()
{
    if (!follow_action_->isChecked() || preview_->path().isEmpty())
        return;
    const std::optional<qint64> ms = chosen_time();
    if (!ms)
        return;
    // Remembered even if no seek is needed, so that a later change to the chapter is compared with
    // the time last followed.
    followed_ms_ = ms;
    // During a seek the position can still be the old one. With 5000 shown and a seek to 60000
    // under way, choosing a chapter at 5000 has to seek back, though the numbers agree.
    if (*ms != preview_->position_ms() || !preview_->is_settled())
        preview_->seek_ms(*ms);
}

// Marks at once when the preview is settled. During a seek the position is not yet that of the
// frame to come, so the mark waits; a later request before then replaces it.
void PreviewPanel::mark()
{
    if (preview_->path().isEmpty()) {
        emit status_changed(QStringLiteral("No media to mark: choose it with \"Media…\""));
        return;
    }
    if (preview_->is_settled())
        mark_at(preview_->position_ms());
    else
        pending_ = Pending::Mark;
}

// Waits like mark() while a seek runs. The row is only tested for here: move_at() looks it up
// again when it acts.
void PreviewPanel::move_to_playhead()
{
    if (preview_->path().isEmpty() || !selected_row())
        return;
    if (preview_->is_settled())
        move_at(preview_->position_ms());
    else
        pending_ = Pending::Move;
}

// Adds a chapter at ms, numbered by its place, and asks for its name to be edited.
void PreviewPanel::mark_at(qint64 ms)
{
    // The new chapter goes after those of its time or earlier: its row names it.
    const QString time = ms_to_time(ms);
    // With chapters at 0, 60000 and 120000 and a mark at 60000, two are counted and the new one is
    // "Chapter 3". The whole list is gone through, and chapters whose time cannot be read are not
    // counted.
    int row = 0;
    for (const Chapter &chapter : document_->chapters())
        if (const std::optional<qint64> at = time_to_ms(chapter.time); at && *at <= ms)
            ++row;
    // From here on row is the one the document gave the new chapter, which the name editor needs.
    row = document_->add(Chapter{time, QStringLiteral("Chapter %1").arg(row + 1)});
    emit status_changed(QStringLiteral("Marked: %1").arg(time));
    emit edit_name_requested(row);
}

// Gives the selected chapter the time ms. It does nothing when no chapter is selected any more or
// the document does not take the time.
void PreviewPanel::move_at(qint64 ms)
{
    const std::optional<int> row = selected_row();
    if (!row || *row >= document_->chapters().size())
        return;
    const QString time = ms_to_time(ms);
    // Read before the time is set, as the chapter may then stand in another row.
    const QString name = document_->chapters()[*row].name;
    const std::optional<int> moved = document_->set_time(*row, time);
    if (!moved)
        return;
    // The selection goes along to the row the chapter has now, so that further keys act on the
    // same chapter.
    list_->selectionModel()->setCurrentIndex(list_->model()->index(*moved, 0),
                                             QItemSelectionModel::ClearAndSelect
                                                 | QItemSelectionModel::Rows);
    emit status_changed(QStringLiteral("Moved: %1 to %2").arg(name, time));
}

// Steps the speed as J, K and L ask. L starts at 1, then gives 2, 4 and 8 and stays there; J
// halves a speed above 1 while playing, and otherwise steps one frame back, which also pauses; K
// pauses and returns to 1.
void PreviewPanel::shuttle(int direction)
{
    if (direction == 0) {
        preview_->set_playing(false);
        preview_->set_speed(1);
    } else if (direction > 0) {
        if (!preview_->is_playing()) {
            preview_->set_speed(1);
            preview_->set_playing(true);
        } else {
            preview_->set_speed(std::min(preview_->speed() * 2, 8.0));
        }
    } else if (preview_->is_playing() && preview_->speed() > 1) {
        preview_->set_speed(preview_->speed() / 2);
    } else {
        // No playing backwards: a frame back at a time.
        preview_->step_frames(-1);
    }
    // Speeds outside the list are possible: 1.5 doubled is 3, which is not found, and the box then
    // keeps its last entry.
    const int index = speed_box_->findData(preview_->speed());
    if (index >= 0)
        speed_box_->setCurrentIndex(index);
}

// Returns whether the key was used. On false the widget that has the focus gets it as usual, so
// each case refuses the modifiers it does not know.
bool PreviewPanel::handle_key(QKeyEvent *event)
{
    // Other flags are masked out, above all the keypad one, which macOS also sets for the arrow
    // keys and which would keep a key from counting as plain.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = modifiers == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        if (!plain)
            return false;
        preview_->toggle_playing();
        return true;
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (!plain)
            return false;
        preview_->step_frames(event->key() == Qt::Key_Comma ? -1 : 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Alt with the arrows nudges the chosen chapter (the time tools).
        if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
            return false;
        const qint64 jump = jump_ms(modifiers);
        // Going back stops at the start: from 3000 ms, Left without modifiers would give -2000 and
        // seeks to 0.
        preview_->seek_ms(std::max<qint64>(
            0, preview_->position_ms() + (event->key() == Qt::Key_Left ? -jump : jump)));
        return true;
    }
    case Qt::Key_J:
    case Qt::Key_K:
    case Qt::Key_L:
        if (!plain)
            return false;
        // J, K and L become -1, 0 and 1.
        shuttle(event->key() == Qt::Key_J ? -1 : event->key() == Qt::Key_K ? 0 : 1);
        return true;
    case Qt::Key_M:
        if (plain)
            mark();
        else if (modifiers == Qt::ShiftModifier)
            move_to_playhead();
        else
            return false;
        return true;
    default:
        return false;
    }
}

// Returning true stops the key from reaching the watched widget. With the panel hidden or no file
// opened, the list's keys such as Space and the arrows keep their usual meaning.
bool PreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only while media is open: the list keeps its own keys otherwise.
    if (event->type() == QEvent::KeyPress && !preview_->path().isEmpty() && isVisible()
        && (watched == list_ || watched == this || watched == preview_)
        && handle_key(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvane
