/*
 * Draws the chapters as marks on a time track that zooms and scrolls, under a ruler and a
 * playhead, and turns mouse, wheel, gesture and key input into seeks, selections and new chapter
 * times. marks_ mirrors the document's rows: the document's signals update it, and marks_changed()
 * then refits the view. The view is two numbers, view_start_ (the time at the track's left end)
 * and ms_per_px_; x_of() and time_at() convert through them, and scroll_to() keeps the start in
 * range. A dragged mark's time stays in drag_ms_ until the release writes it to the document.
 */
#include "gui/timeline/chapter_timeline.h"

#include "gui/timeline/chapter_timeline_accessible.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QGestureEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace sorvane {

namespace {

// Pixels left free at each end of the track, so that marks at 0 and at the
// end can be seen and caught.
constexpr int MARGIN = 8;
// How close to its line a press catches a mark.
constexpr int CATCH = 4;
// A label narrower than this is not drawn at all.
constexpr int MIN_LABEL = 12;
// The closest zoom: pixels per millisecond.
constexpr double MAX_PX_PER_MS = 10;
// The track never holds more pixels than a scroll bar counts.
constexpr double MAX_TRACK_PX = 1e9;
// The length shown for a list with nothing to go by.
constexpr qint64 EMPTY_LENGTH_MS = 60'000;

// Ruler steps, in milliseconds: the first one whose labels fit is taken.
constexpr qint64 RULER_STEPS[] = {1,      2,      5,       10,      20,      50,       100,
                                  200,    500,    1000,    2000,    5000,    10'000,   15'000,
                                  30'000, 60'000, 120'000, 300'000, 600'000, 900'000,  1'800'000,
                                  3'600'000, 7'200'000, 18'000'000, 36'000'000, 86'400'000};

// A ruler label for ms with as many decimals as the step needs.
QString ruler_label(qint64 ms, qint64 step, bool hours)
{
    const qint64 h = ms / 3'600'000;
    const qint64 m = ms / 60'000 % 60;
    const qint64 s = ms / 1000 % 60;
    const qint64 frac = ms % 1000;
    QString text = hours ? QString::asprintf("%lld:%02lld:%02lld", h, m, s)
                         : QString::asprintf("%lld:%02lld", h * 60 + m, s);
    // The step decides the decimals: 200 gives one, 50 two and 5 three. 83450 ms at a step of 50
    // reads 1:23.45. The digits are cut, not rounded, which loses nothing for a tick that is a
    // multiple of its step.
    if (step % 1000 != 0) {
        const int decimals = step % 100 == 0 ? 1 : step % 10 == 0 ? 2 : 3;
        const qint64 shown = decimals == 1 ? frac / 100 : decimals == 2 ? frac / 10 : frac;
        text += QString::asprintf(".%0*lld", decimals, shown);
    }
    return text;
}

} // namespace

ChapterTimeline::ChapterTimeline(ChapterDocument *document, QWidget *parent)
    : QWidget(parent), document_(document), scroll_bar_(new QScrollBar(Qt::Horizontal, this))
{
    install_chapter_timeline_accessibility();
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background first, so paintEvent() has to fill every pixel above the
    // scroll bar itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive only while a button is held, which is when a drag can need them.
    setMouseTracking(false);
    grabGesture(Qt::PinchGesture);
    setAccessibleName(QStringLiteral("Chapter timeline"));
    scroll_bar_->setObjectName(QStringLiteral("timeline_scroll_bar"));
    // A click on the bar leaves the keyboard focus where it was.
    scroll_bar_->setFocusPolicy(Qt::NoFocus);
    connect(scroll_bar_, &QScrollBar::valueChanged, this, [this](int value) {
        // update_scroll_bar() moves the bar too. Taking its rounded pixel value back would shift
        // view_start_ a little each time.
        if (updating_scroll_bar_)
            return;
        // The bar counts pixels of the track: value 250 at 40 ms per pixel is a view that starts
        // at 10000 ms.
        view_start_ = value * ms_per_px_;
        user_scrolled();
        update();
    });

    connect(document_, &ChapterDocument::was_reset, this, [this] {
        // A drag is held by row number, which a change in the document can make point at another
        // chapter. The handlers below cancel it first for the same reason.
        cancel_drag();
        rebuild_marks();
        marks_changed();
    });
    connect(document_, &ChapterDocument::inserted, this, [this](int row) {
        cancel_drag();
        marks_.insert(row, mark_of(row));
        // The current mark keeps its chapter: with row 3 current, an insertion at row 1 makes it
        // row 4. No current mark (-1) stays as it is.
        if (current_ >= row)
            ++current_;
        marks_changed();
    });
    connect(document_, &ChapterDocument::removed, this, [this](int row) {
        cancel_drag();
        marks_.removeAt(row);
        // Without its chapter there is no current mark, until a selection or a key names one.
        if (current_ == row)
            current_ = -1;
        else if (current_ > row)
            --current_;
        marks_changed();
    });
    connect(document_, &ChapterDocument::moved, this, [this](int from, int to) {
        cancel_drag();
        marks_.move(from, to);
        // The rows between the two places shift by one towards the gap. After a move from 1 to 4,
        // current rows 2 to 4 become 1 to 3; after a move from 4 to 1, rows 1 to 3 become 2 to 4.
        if (current_ == from)
            current_ = to;
        else if (from < to && current_ > from && current_ <= to)
            --current_;
        else if (from > to && current_ >= to && current_ < from)
            ++current_;
        marks_changed();
    });
    connect(document_, &ChapterDocument::chapter_changed, this, [this](int row) {
        cancel_drag();
        if (row < 0 || row >= marks_.size())
            return;
        const Mark fresh = mark_of(row);
        Mark &mark = marks_[row];
        const bool renamed = fresh.name != mark.name;
        // A renamed mark is replaced whole, which drops the label widths measured for the old
        // name. With the name unchanged those widths still hold, so only the time and the flag are
        // copied.
        if (renamed) {
            mark = fresh;
        } else {
            mark.ms = fresh.ms;
            mark.hidden = fresh.hidden;
        }
        marks_changed();
        // The signal does not say what changed, so both the name and the time are announced.
        notify_accessibility(QAccessible::NameChanged, row);
        notify_accessibility(QAccessible::ValueChanged, row);
    });
    // The media's length sets the span shown, and with it the zoom limits and the scroll range.
    connect(document_, &ChapterDocument::media_changed, this, [this] { marks_changed(); });
    rebuild_marks();
    marks_changed();
}

ChapterTimeline::~ChapterTimeline() = default;

void ChapterTimeline::set_selection_model(QItemSelectionModel *selection)
{
    // The former model must no longer steer this widget.
    if (selection_)
        disconnect(selection_, nullptr, this, nullptr);
    selection_ = selection;
    if (selection_) {
        connect(selection_, &QItemSelectionModel::selectionChanged, this,
                &ChapterTimeline::selection_changed);
        connect(selection_, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) {
                    current_ = current.isValid() ? current.row() : -1;
                    // The row comes from the selection's model while the marks follow the
                    // document's signals, so it is checked against marks_ before use.
                    if (current_ >= 0 && current_ < marks_.size())
                        ensure_visible(marks_[current_].ms);
                    update();
                    if (hasFocus() && current_ >= 0)
                        notify_accessibility(QAccessible::Focus, current_);
                });
        // The new model sends no signal for the row that is already current, so it is read here.
        const QModelIndex current = selection_->currentIndex();
        current_ = current.isValid() ? current.row() : -1;
    }
    update();
}

void ChapterTimeline::set_length_ms(qint64 length)
{
    // Zero or less takes the set length back, and length_ms() goes on to its other sources.
    length_set_ = length > 0 ? std::optional<qint64>(length) : std::nullopt;
    marks_changed();
}

void ChapterTimeline::set_frame_rate(double fps)
{
    // 0 stands for an unknown rate: times are then not snapped to frames, and Shift with an arrow
    // key moves by a second.
    fps_ = std::isfinite(fps) && fps > 0 ? fps : 0;
}

void ChapterTimeline::set_playhead_ms(qint64 position)
{
    position = std::max<qint64>(0, position);
    if (position == playhead_ms_)
        return;
    // Worked out before the playhead moves, as the old line has to be erased where it was painted.
    const double old_x = x_of(double(playhead_ms_));
    playhead_ms_ = position;
    // The view pages along with the playhead while the user leaves it there.
    if (follow_playhead_ && drag_ != Drag::Pan) {
        // The view turns like a page and does not glide: with 60000 ms visible from 0, a playhead
        // at 60001 makes the view start at 54001, a tenth of the view before it.
        const double visible = track_width() * ms_per_px_;
        if (position < view_start_ || position > view_start_ + visible)
            scroll_to(position - visible * 0.1);
    }
    const double new_x = x_of(double(playhead_ms_));
    const int h = height();
    // Two narrow strips are enough while the view stands still: the playhead's tip reaches 5
    // pixels to each side. When the view moved, scroll_to() has already asked for a full repaint.
    update(QRect(int(old_x) - 6, 0, 13, h));
    update(QRect(int(new_x) - 6, 0, 13, h));
    // The playhead is the accessible child that follows the last mark.
    notify_accessibility(QAccessible::ValueChanged, int(marks_.size()));
}

qint64 ChapterTimeline::length_ms() const
{
    // A length set from outside wins over the document's media length, and that over a guess from
    // the marks.
    if (length_set_)
        return *length_set_;
    if (const std::optional<qint64> media = document_->media_length_ms(); media && *media > 0)
        return *media;
    if (marks_.isEmpty())
        return EMPTY_LENGTH_MS;
    // Leaves room after the last mark, a tenth of its time but at least 10 seconds: a last mark at
    // 30000 gives 40000, one at 200000 gives 220000.
    return last_mark_ms_ + std::max<qint64>(10'000, last_mark_ms_ / 10);
}

qint64 ChapterTimeline::span_ms() const
{
    const qint64 length = length_ms();
    // The track reaches beyond the media when a mark lies at or past its end, so that the mark can
    // be seen and dragged back. With a length of 100000 and a last mark at 120000 the span is
    // 125000.
    if (!marks_.isEmpty() && last_mark_ms_ >= length)
        return last_mark_ms_ + std::max<qint64>(1000, length / 20);
    return length;
}

int ChapterTimeline::track_left() const
{
    return MARGIN;
}

int ChapterTimeline::track_width() const
{
    // At least one pixel, because fit_ms_per_px() divides by it.
    return std::max(1, width() - 2 * MARGIN);
}

qint64 ChapterTimeline::time_at(double x) const
{
    const double ms = view_start_ + (x - track_left()) * ms_per_px_;
    // Rounded to the millisecond and held within the span, so a pointer beyond either end of the
    // track gives the nearest time on it.
    return std::clamp<qint64>(qint64(std::llround(ms)), 0, span_ms());
}

double ChapterTimeline::x_of(double ms) const
{
    // Not clamped: marks out of view get positions outside the widget. It stays a double because
    // such positions can be very large when zoomed in.
    return track_left() + (ms - view_start_) / ms_per_px_;
}

double ChapterTimeline::fit_ms_per_px() const
{
    // Never below the closest zoom. The callers clamp between the two, and std::clamp needs its
    // lower bound not to exceed the upper one.
    return std::max(double(span_ms()) / track_width(), min_ms_per_px());
}

double ChapterTimeline::min_ms_per_px() const
{
    // 0.1 ms per pixel, up to a span of 100000000 ms. For a longer span the limit on the track's
    // pixels takes over, so that the scroll bar's range still fits an int.
    return std::max(1.0 / MAX_PX_PER_MS, double(span_ms()) / MAX_TRACK_PX);
}

void ChapterTimeline::zoom_to(double ms_per_px, double x)
{
    if (!std::isfinite(ms_per_px) || ms_per_px <= 0)
        return;
    // The time under x is to stay under x. At 100 ms per pixel and a view from 0, 100 pixels into
    // the track is 10000 ms; at 50 ms per pixel the view must then start at 5000. scroll_to() may
    // still move it at the ends.
    const double anchor = view_start_ + (x - track_left()) * ms_per_px_;
    const double fit = fit_ms_per_px();
    ms_per_px_ = std::clamp(ms_per_px, min_ms_per_px(), fit);
    // Remembered as a state and not as a scale, so that the whole span stays in view when the
    // widget or the span changes size.
    fit_ = ms_per_px_ >= fit;
    view_start_ = anchor - (x - track_left()) * ms_per_px_;
    scroll_to(view_start_);
    user_scrolled();
}

void ChapterTimeline::zoom_by(double factor, double x)
{
    // A factor above 1 zooms in, as fewer milliseconds go to a pixel. A factor of zero or less,
    // which a gesture could yield, is ignored.
    if (factor > 0)
        zoom_to(ms_per_px_ / factor, x);
}

void ChapterTimeline::zoom_to_fit()
{
    zoom_to(fit_ms_per_px(), track_left());
}

void ChapterTimeline::scroll_to(double ms)
{
    const double visible = track_width() * ms_per_px_;
    // The latest start that still fills the track. When the whole span is in view it is 0, which
    // pins the view to the beginning.
    const double last = std::max(0.0, double(span_ms()) - visible);
    view_start_ = std::clamp(std::isfinite(ms) ? ms : 0.0, 0.0, last);
    update_scroll_bar();
    update();
}

void ChapterTimeline::update_scroll_bar()
{
    updating_scroll_bar_ = true;
    const double visible = track_width() * ms_per_px_;
    // The pixels that do not fit: a span of 60000 ms at 100 ms per pixel on a track 400 pixels
    // wide gives a range of 200.
    const double range = std::max(0.0, (double(span_ms()) - visible) / ms_per_px_);
    scroll_bar_->setRange(0, int(std::ceil(range)));
    scroll_bar_->setPageStep(track_width());
    scroll_bar_->setSingleStep(std::max(1, track_width() / 20));
    scroll_bar_->setValue(int(std::llround(view_start_ / ms_per_px_)));
    updating_scroll_bar_ = false;
}

void ChapterTimeline::user_scrolled()
{
    const double visible = track_width() * ms_per_px_;
    // Scrolling away from the playhead stops the view from paging after it; scrolling back until
    // it shows starts that again.
    follow_playhead_ = playhead_ms_ >= view_start_ && playhead_ms_ <= view_start_ + visible;
}

void ChapterTimeline::ensure_visible(qint64 ms)
{
    const double visible = track_width() * ms_per_px_;
    if (ms < view_start_ || ms > view_start_ + visible) {
        // A time out of view is brought to the middle, while one already visible leaves the view
        // alone. Whether the playhead is still followed is then decided anew.
        scroll_to(ms - visible / 2);
        user_scrolled();
    }
}

ChapterTimeline::Mark ChapterTimeline::mark_of(int row) const
{
    const Chapter &chapter = document_->chapters().at(row);
    Mark mark;
    // A chapter whose time cannot be read still gets a mark, at 0, so that rows and marks stay in
    // step.
    mark.ms = time_to_ms(chapter.time).value_or(0);
    mark.name = chapter.name;
    mark.hidden = chapter.hidden;
    return mark;
}

void ChapterTimeline::rebuild_marks()
{
    const ChapterList &chapters = document_->chapters();
    marks_.clear();
    marks_.reserve(chapters.size());
    for (int row = 0; row < chapters.size(); ++row)
        marks_.append(mark_of(row));
    // A row left over from a longer list must not index marks_.
    if (current_ >= marks_.size())
        current_ = -1;
}

void ChapterTimeline::marks_changed()
{
    // Found anew in one pass. The order decides whether rows can be searched by time and whether a
    // drag is bounded by its neighbours; the latest time counts towards the span, so both must be
    // set before the zoom below.
    marks_in_order_ = true;
    last_mark_ms_ = 0;
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        last_mark_ms_ = std::max(last_mark_ms_, marks_[i].ms);
        if (i > 0 && marks_[i].ms < marks_[i - 1].ms)
            marks_in_order_ = false;
    }
    // The span may have changed. A fitted view is fitted again; a zoom the user chose is kept as
    // far as the new limits allow.
    if (fit_)
        ms_per_px_ = fit_ms_per_px();
    else
        ms_per_px_ = std::clamp(ms_per_px_, min_ms_per_px(), fit_ms_per_px());
    scroll_to(view_start_);
    notify_accessibility(QAccessible::ObjectReorder);
}

void ChapterTimeline::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int bar = scroll_bar_->sizeHint().height();
    scroll_bar_->setGeometry(0, height() - bar, width(), bar);
    // A fitted track stretches with the widget; a chosen zoom keeps its scale unless the new width
    // makes it wider than the fit.
    if (fit_)
        ms_per_px_ = fit_ms_per_px();
    else
        ms_per_px_ = std::clamp(ms_per_px_, min_ms_per_px(), fit_ms_per_px());
    scroll_to(view_start_);
}

QSize ChapterTimeline::sizeHint() const
{
    return {640, minimumSizeHint().height() + 16};
}

QSize ChapterTimeline::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    // Room for the ruler, two lines of text and the scroll bar, all following the font or the
    // style.
    return {120, ruler_height() + 2 * line + 8 + scroll_bar_->sizeHint().height()};
}

int ChapterTimeline::ruler_height() const
{
    return fontMetrics().height() + 8;
}

qint64 ChapterTimeline::mark_time_ms(int row) const
{
    if (row < 0 || row >= marks_.size())
        return 0;
    // While a mark is dragged, painting, hit tests, tooltips and accessibility all see the time
    // under the pointer; marks_ keeps the document's time until the release.
    if (drag_ == Drag::Mark && row == drag_row_)
        return drag_ms_;
    return marks_[row].ms;
}

QString ChapterTimeline::mark_name(int row) const
{
    return row >= 0 && row < marks_.size() ? marks_[row].name : QString();
}

bool ChapterTimeline::is_past_end(int row) const
{
    if (row < 0 || row >= marks_.size())
        return false;
    const std::optional<qint64> end =
        length_set_ ? length_set_ : document_->media_length_ms();
    // A mark exactly at the end counts as past it, as nothing plays from there: 60000 in media of
    // 60000 ms. Without a known length no mark is past the end.
    return end && mark_time_ms(row) >= *end;
}

bool ChapterTimeline::is_hidden(int row) const
{
    return row >= 0 && row < marks_.size() && marks_[row].hidden;
}

bool ChapterTimeline::is_selected(int row) const
{
    if (row < 0 || row >= marks_.size())
        return false;
    // own_selection_ counts only while there is no selection model to ask.
    if (selection_ && selection_->model())
        return selection_->isRowSelected(row, QModelIndex());
    return row == own_selection_;
}

std::pair<int, int> ChapterTimeline::rows_in_view() const
{
    const int count = int(marks_.size());
    // The binary search below needs marks sorted by time. Otherwise every row is taken, and what
    // lies outside is left to the drawing and the hit test.
    if (!marks_in_order_)
        return {0, count};
    // The mark before the first in view is drawn too: its label reaches in.
    const double first_ms = view_start_ - CATCH * ms_per_px_;
    const double last_ms = view_start_ + (track_width() + MARGIN + CATCH) * ms_per_px_;
    auto by_ms = [](const Mark &mark, double ms) { return double(mark.ms) < ms; };
    int first = int(std::lower_bound(marks_.cbegin(), marks_.cend(), first_ms, by_ms) - marks_.cbegin());
    int last = int(std::lower_bound(marks_.cbegin(), marks_.cend(), last_ms, by_ms) - marks_.cbegin());
    // Marks of the same time as the last in view all show.
    while (last < count && double(marks_[last].ms) <= last_ms)
        ++last;
    first = std::max(0, first - 1);
    // A mark dragged in from beside the view (it stays between its neighbours).
    if (drag_ == Drag::Mark && drag_row_ >= 0) {
        first = std::min(first, drag_row_);
        last = std::max(last, drag_row_ + 1);
    }
    return {first, last};
}

QRect ChapterTimeline::mark_rect(int row) const
{
    if (row < 0 || row >= marks_.size())
        return {};
    // Rounded down as in paintEvent(), so that the rectangle lies on the line drawn.
    const int x = int(std::floor(x_of(double(mark_time_ms(row)))));
    if (x < -CATCH || x > width() + CATCH)
        return {};
    const int top = ruler_height();
    const int bottom = height() - scroll_bar_->height();
    int label = 0;
    const Mark &mark = marks_[row];
    // The widths are those of the last painting. A mark whose label was never measured has only
    // the strip around its line.
    if (mark.full_width >= 0)
        label = mark.elided_for >= 0 ? mark.elided_width : mark.full_width;
    // The line and the label's box beside it (see paintEvent).
    const int right = label > 0 ? x + 7 + label + 4 : x + CATCH + 1;
    return QRect(x - CATCH, top, right - (x - CATCH), bottom - top);
}

int ChapterTimeline::mark_at(const QPoint &point) const
{
    const int top = ruler_height();
    if (point.y() < top || point.y() >= height() - scroll_bar_->height())
        return -1;
    const auto [first, last] = rows_in_view();
    int best = -1;
    // The half pixel gives the catch distance some slack, because marks lie at fractions of a
    // pixel and the pointer does not.
    double best_distance = CATCH + 0.5;
    const int label_bottom = top + fontMetrics().height() + 4;
    for (int row = first; row < last; ++row) {
        const double x = x_of(double(mark_time_ms(row)));
        const double distance = std::abs(point.x() - x);
        // At equal distance the later row wins, which is also the one painted later among marks of
        // the same kind.
        if (distance <= best_distance) {
            best = row;
            best_distance = distance;
        }
    }
    // A line close to the point wins over a label that reaches under it; otherwise a mark beside a
    // long label could not be caught.
    if (best >= 0)
        return best;
    // On a label: the last mark whose label box holds the point.
    if (point.y() < label_bottom) {
        for (int row = last - 1; row >= first; --row)
            if (mark_rect(row).contains(point))
                return row;
    }
    return -1;
}

void ChapterTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    const int w = width();
    const int ruler = ruler_height();
    const int bottom = height() - scroll_bar_->height();
    const QFontMetrics metrics = fontMetrics();
    const int line_height = metrics.height();

    painter.fillRect(QRect(0, 0, w, ruler), pal.color(QPalette::Button));
    painter.fillRect(QRect(0, ruler, w, bottom - ruler), pal.color(QPalette::Base));

    // The stretch past the media's end, and past the span.
    const std::optional<qint64> end = length_set_ ? length_set_ : document_->media_length_ms();
    const double end_x = x_of(double(end ? *end : span_ms()));
    // Starts at the left edge at the earliest, for a view that lies wholly past the end.
    if (end_x < w) {
        QColor shade = pal.color(QPalette::Text);
        shade.setAlpha(28);
        painter.fillRect(QRectF(std::max(0.0, end_x), ruler, w - std::max(0.0, end_x), bottom - ruler),
                         shade);
    }

    // The ruler: the smallest step whose labels fit, minor ticks between.
    const bool hours = span_ms() >= 3'600'000;
    // Measured once and kept; changeEvent() sets the first width back to 0 when the font changes,
    // which renews both.
    if (ruler_label_width_ == 0) {
        ruler_label_width_ = metrics.horizontalAdvance(QStringLiteral("00:00:00.000"));
        ruler_seconds_width_ = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
    }
    qint64 step = RULER_STEPS[std::size(RULER_STEPS) - 1];
    for (const qint64 candidate : RULER_STEPS) {
        const int label_width = candidate % 1000 != 0 ? ruler_label_width_ : ruler_seconds_width_;
        // Sixteen pixels stay free beside the widest label. At 100 ms per pixel and labels 60
        // pixels wide a step needs 7600 ms, so 10000 is taken. If none fits, the longest step
        // remains.
        if (candidate / ms_per_px_ >= label_width + 16) {
            step = candidate;
            break;
        }
    }
    // Steps that begin with a 2 are cut into four and the others into five, which gives round
    // minor ticks: 2000 into 500s, 5000 into 1000s.
    const int divisions = QString::number(step).startsWith(QLatin1Char('2')) ? 4 : 5;
    const double minor = double(step) / divisions;
    painter.setPen(pal.color(QPalette::ButtonText));
    // Begins at the tick at or before the view's start, so that its minor ticks and the end of its
    // label still show at the left edge.
    const qint64 first_tick = qint64(std::floor(view_start_ / step)) * step;
    const double view_end = view_start_ + (w - track_left()) * ms_per_px_;
    for (qint64 tick = first_tick; double(tick) <= view_end; tick += step) {
        const double x = x_of(double(tick));
        painter.drawLine(QPointF(x, ruler - 8), QPointF(x, ruler));
        if (minor / ms_per_px_ >= 4)
            for (int i = 1; i < divisions; ++i) {
                const double mx = x_of(tick + i * minor);
                painter.drawLine(QPointF(mx, ruler - 3), QPointF(mx, ruler));
            }
        // Ticks go on to the widget's edge, but only times within the span are labelled.
        if (tick >= 0 && tick <= span_ms())
            painter.drawText(QPointF(x + 3, metrics.ascent() + 2), ruler_label(tick, step, hours));
    }
    painter.drawLine(0, ruler, w, ruler);

    // The marks in view: a line each, batched by colour (marks that fall on
    // the same pixel column in the same colour drawn once), a flag where
    // there is room, and a label elided to the next mark.
    const auto [first, last] = rows_in_view();
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlighted_text = pal.color(QPalette::HighlightedText);
    const std::array<QColor, MARK_STYLES> colours{pal.color(QPalette::Text), QColor(Qt::gray),
                                                 QColor(Qt::red)};
    for (int style = 0; style < MARK_STYLES; ++style) {
        lines_[style].clear();
        flags_[style].clear();
    }
    // One column for each colour, with a start value that no mark's position equals.
    std::array<int, MARK_STYLES> last_column{INT_MIN, INT_MIN, INT_MIN};
    const auto style_of = [&](int row) {
        // Hidden wins over past the end: such a mark is grey, not red.
        return marks_[row].hidden ? 1 : end && mark_time_ms(row) >= *end ? 2 : 0;
    };
    const auto next_x_of = [&](int row) {
        // The last mark, and each mark of a list out of order, has no known neighbour to its
        // right; a position well beyond the widget stands in for it.
        return marks_in_order_ && row + 1 < marks_.size() ? x_of(double(mark_time_ms(row + 1)))
                                                          : double(w + 1000);
    };
    for (int row = first; row < last; ++row) {
        if ((drag_ == Drag::Mark && row == drag_row_) || is_selected(row))
            continue; // drawn over the others below
        const int x = int(std::floor(x_of(double(mark_time_ms(row)))));
        const int style = style_of(row);
        // With thousands of marks zoomed out, many share a column and one line serves for all of
        // them in that colour.
        if (x == last_column[style])
            continue;
        last_column[style] = x;
        lines_[style].append(QLine(x, ruler, x, bottom));
        // A flag is 4 pixels wide and is left out when the next mark is closer than 7.
        if (next_x_of(row) - x >= 7)
            flags_[style].append(QRect(x, ruler, 4, 7));
    }
    painter.setBrush(Qt::NoBrush);
    for (int style = 0; style < MARK_STYLES; ++style) {
        painter.setPen(colours[style]);
        painter.drawLines(lines_[style]);
        for (const QRect &flag : std::as_const(flags_[style]))
            painter.fillRect(flag, colours[style]);
    }
    for (int row = first; row < last; ++row) {
        // Selected and dragged marks were skipped above and come second, so that no neighbour's
        // line covers them.
        if (!((drag_ == Drag::Mark && row == drag_row_) || is_selected(row)))
            continue;
        const int x = int(std::floor(x_of(double(mark_time_ms(row)))));
        const QColor colour = is_selected(row) ? highlight : colours[style_of(row)];
        painter.setPen(QPen(colour, 2));
        painter.drawLine(x, ruler, x, bottom);
        painter.fillRect(QRect(x, ruler, 5, 8), colour);
    }

    const int label_top = ruler + 2;
    for (int row = first; row < last; ++row) {
        // Not const: the widths measured here are kept in the mark for the next painting and for
        // mark_rect().
        Mark &mark = marks_[row];
        // The label beside its line; a mark left of the view keeps its label
        // at the left end while there is room before the next mark.
        const double x = std::max(std::floor(x_of(double(mark_time_ms(row)))), -5.0);
        // Room for the label: up to the next mark in time.
        const int available = int(next_x_of(row) - x) - 10;
        if (available < MIN_LABEL || mark.name.isEmpty())
            continue;
        if (mark.full_width < 0)
            mark.full_width = metrics.horizontalAdvance(mark.name);
        const QString *label = &mark.name;
        int label_width = mark.full_width;
        if (mark.full_width > available) {
            // Eliding is costly, so the short form is kept and made again only when the room for
            // it changes.
            if (mark.elided_for != available) {
                mark.elided_name = metrics.elidedText(mark.name, Qt::ElideRight, available);
                mark.elided_for = available;
                mark.elided_width = metrics.horizontalAdvance(mark.elided_name);
            }
            label = &mark.elided_name;
            label_width = mark.elided_width;
        } else {
            // The name fits in full again; -1 tells mark_rect() to use the full width and not that
            // of an older short form.
            mark.elided_for = -1;
        }
        if (label->isEmpty())
            continue;
        const bool selected = is_selected(row);
        const QRectF box(x + 7, label_top, label_width + 4, line_height + 2);
        if (selected)
            painter.fillRect(box, highlight);
        painter.setPen(selected ? highlighted_text : colours[style_of(row)]);
        painter.drawText(box.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, *label);
        if (row == current_ && hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = box.toAlignedRect().adjusted(-1, -1, 1, 1);
            option.backgroundColor = selected ? highlight : pal.color(QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    // The current mark shows focus even where its label has no room.
    if (hasFocus() && current_ >= 0 && current_ < marks_.size()) {
        const double x = std::floor(x_of(double(mark_time_ms(current_))));
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = QRect(int(x) - 3, ruler + 10, 7, bottom - ruler - 12);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    } else if (hasFocus() && marks_.isEmpty()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = QRect(1, ruler + 1, w - 2, bottom - ruler - 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

    // The time a mark is dragged to, in the ruler above it.
    if (drag_ == Drag::Mark && drag_row_ >= 0) {
        const QString time = ms_to_time(drag_ms_);
        const int x = int(std::floor(x_of(double(drag_ms_))));
        const int width = metrics.horizontalAdvance(time) + 6;
        // Centred over the mark but kept inside the widget. The inner max keeps the bounds valid
        // when the text is wider than the widget.
        const QRect box(std::clamp(x - width / 2, 0, std::max(0, w - width)), 1, width, ruler - 2);
        painter.fillRect(box, highlight);
        painter.setPen(highlighted_text);
        painter.drawText(box, Qt::AlignCenter, time);
    }

    // The playhead over everything.
    const double px = std::floor(x_of(double(playhead_ms_))) + 0.5;
    // The tip reaches 5 pixels to each side, so it can still show when the line itself is just
    // outside.
    if (px >= -6 && px <= w + 6) {
        const QColor head(0xd0, 0x60, 0x00);
        painter.setPen(QPen(head, 2));
        painter.drawLine(QPointF(px, 0), QPointF(px, bottom));
        painter.setBrush(head);
        const QPointF tip[] = {{px - 5, 0}, {px + 5, 0}, {px, 6}};
        painter.drawPolygon(tip, 3);
    }
}

qint64 ChapterTimeline::frame_start(qint64 frame) const
{
    // Rounded up to the millisecond, so that the time lies in that frame and
    // not at the end of the one before.
    return qint64(std::ceil(double(frame) * 1000.0 / fps_ - 1e-6));
}

qint64 ChapterTimeline::snapped(qint64 ms) const
{
    if (fps_ <= 0)
        return ms;
    // To the nearest frame: at 30 frames per second 40 ms is frame 1.2, so frame 1, which starts
    // at 33.3 ms and gives 34. A time rounded down to 33 would still lie in frame 0.
    return frame_start(qint64(std::llround(double(ms) * fps_ / 1000.0)));
}

qint64 ChapterTimeline::drag_target(const QPoint &pos, bool snap) const
{
    // Uses the distance moved since the press and not the pointer's own time, so a mark caught 3
    // pixels beside its line does not jump there.
    const qint64 moved = drag_from_ms_ + std::llround((pos.x() - press_pos_.x()) * ms_per_px_);
    snap = snap && fps_ > 0;
    qint64 target = snap ? snapped(moved) : moved;
    // Never onto or past a neighbour: the list keeps its chapters in time
    // order, and the chapter keeps its row.
    qint64 low = 0;
    // Without a next mark the span is the limit, but never less than the time the mark started
    // from.
    qint64 high = std::max<qint64>(span_ms(), drag_from_ms_);
    // Between neighbours at 10000 and 20000 the mark may go from 10001 to 19999. In a list out of
    // order the neighbours say nothing about time, so only 0 and the span bound it.
    if (marks_in_order_) {
        if (drag_row_ > 0)
            low = marks_[drag_row_ - 1].ms + 1;
        if (drag_row_ + 1 < marks_.size())
            high = marks_[drag_row_ + 1].ms - 1;
    }
    // Neighbours at the same or adjoining times leave no room, so the mark stays where it was.
    if (high < low)
        return drag_from_ms_;
    if (target < low) {
        target = low;
        // The first frame that starts at or after low, if it is in reach.
        if (snap) {
            // At 25 frames per second and a low of 10001, frame 250 starts at 10000, which is too
            // early, so frame 251 at 10040 is taken. If that is beyond high, the target stays at
            // low, off the frame grid.
            qint64 frame = qint64(std::floor(double(low) * fps_ / 1000.0));
            while (frame_start(frame) < low)
                ++frame;
            if (frame_start(frame) <= high)
                target = frame_start(frame);
        }
    } else if (target > high) {
        target = high;
        if (snap) {
            // The mirror case: with a high of 19999 at 25 frames per second, frame 500 starts at
            // 20000, which is too late, so frame 499 at 19960 is taken.
            qint64 frame = qint64(std::ceil(double(high) * fps_ / 1000.0));
            while (frame > 0 && frame_start(frame) > high)
                --frame;
            if (frame_start(frame) >= low && frame_start(frame) <= high)
                target = frame_start(frame);
        }
    }
    return target;
}

void ChapterTimeline::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    press_pos_ = pos;
    if (event->button() == Qt::MiddleButton) {
        drag_ = Drag::Pan;
        // The view's start at the press. Each move is reckoned from it, so rounding does not add
        // up over the pan.
        pan_from_ms_ = qint64(view_start_);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int row = mark_at(pos);
    if (row >= 0) {
        // Ctrl adds the mark to the selection or takes it out, which needs a model; without one
        // the click selects the mark alone.
        if (event->modifiers() & Qt::ControlModifier && selection_ && selection_->model()) {
            const QModelIndex index = selection_->model()->index(row, 0);
            selection_->setCurrentIndex(index, QItemSelectionModel::Toggle
                                                   | QItemSelectionModel::Rows);
        } else {
            set_current(row, true);
        }
        // A press only arms the drag. mouseMoveEvent() begins it once the pointer has gone far
        // enough, so a plain click leaves the chapter's time alone.
        drag_ = Drag::MarkPressed;
        drag_row_ = row;
        drag_from_ms_ = marks_[row].ms;
        drag_ms_ = drag_from_ms_;
        return;
    }
    drag_ = Drag::Seek;
    // The track can reach past the media for late marks, but a seek stops at the media's length.
    seek_to(std::min(time_at(pos.x()), length_ms()));
}

void ChapterTimeline::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    switch (drag_) {
    case Drag::Seek:
        seek_to(std::min(time_at(pos.x()), length_ms()));
        break;
    case Drag::MarkPressed:
        if ((pos - press_pos_).manhattanLength() < QApplication::startDragDistance())
            break;
        drag_ = Drag::Mark;
        [[fallthrough]];
    case Drag::Mark: {
        // Alt turns off the snapping to frames for as long as it is held.
        const qint64 target = drag_target(pos, !(event->modifiers() & Qt::AltModifier));
        if (target != drag_ms_) {
            drag_ms_ = target;
            update();
            notify_accessibility(QAccessible::ValueChanged, drag_row_);
        }
        break;
    }
    case Drag::Pan:
        scroll_to(pan_from_ms_ - (pos.x() - press_pos_.x()) * ms_per_px_);
        user_scrolled();
        break;
    case Drag::None:
        break;
    }
}

void ChapterTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (drag_ == Drag::Mark) {
        // Reckoned once more from the release, as the pointer or the Alt key may have changed
        // since the last move.
        drag_ms_ = drag_target(event->position().toPoint(),
                               !(event->modifiers() & Qt::AltModifier));
        finish_mark_drag();
        return;
    }
    drag_ = Drag::None;
    drag_row_ = -1;
}

void ChapterTimeline::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = mark_at(event->position().toPoint());
    if (row >= 0) {
        // The double click follows a press and a release that have already selected the mark. Its
        // own release must find no drag, so that editing the name moves nothing.
        cancel_drag();
        set_current(row, true);
        emit edit_name_requested(row);
        return;
    }
    // Away from the marks the second press acts like the first, so a seek can be dragged from it
    // too.
    mousePressEvent(event);
}

void ChapterTimeline::finish_mark_drag()
{
    const int row = drag_row_;
    const qint64 ms = drag_ms_;
    // The drag is over before the document is told: the change comes back through its signals,
    // whose handlers cancel any drag still open.
    drag_ = Drag::None;
    drag_row_ = -1;
    update();
    // A mark dropped where it began makes no change in the document.
    if (row >= 0 && row < marks_.size() && ms != marks_[row].ms)
        document_->set_time(row, ms_to_time(ms));
}

void ChapterTimeline::cancel_drag()
{
    if (drag_ == Drag::None)
        return;
    // Only a mark that was really being moved has a time to announce: it falls back to the
    // document's.
    const int row = drag_ == Drag::Mark ? drag_row_ : -1;
    drag_ = Drag::None;
    drag_row_ = -1;
    update();
    if (row >= 0)
        notify_accessibility(QAccessible::ValueChanged, row);
}

void ChapterTimeline::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms around the pointer: a notch doubles or halves
        // by the fourth root of two.
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        // The factor is a power of two, so opposite turns undo each other, and four notches of 120
        // double the scale. High-resolution wheels with smaller deltas zoom in proportion.
        if (delta != 0)
            zoom_by(std::pow(2.0, delta / 480.0), event->position().x());
        event->accept();
        return;
    }
    // The wheel, Shift+wheel and a sideways swipe scroll.
    double dx = 0;
    // Pixel deltas, as touchpads send them, are followed exactly. Otherwise a notch of 120 moves
    // the view by an eighth of the track, 100 pixels of 800. Turning the wheel up goes back in
    // time.
    if (!pixels.isNull())
        dx = pixels.x() != 0 ? -pixels.x() : -pixels.y();
    else
        dx = (angle.x() != 0 ? -angle.x() : -angle.y()) / 120.0 * track_width() / 8.0;
    // Left to the parent, which may scroll with it.
    if (dx == 0) {
        event->ignore();
        return;
    }
    scroll_to(view_start_ + dx * ms_per_px_);
    user_scrolled();
    event->accept();
}

bool ChapterTimeline::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The keys the timeline acts on are its own while it has focus, and
        // so is Delete, which does nothing here (the list deletes).
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Accepting a ShortcutOverride makes Qt deliver the key to keyPressEvent() and not to
            // a shortcut of the window. Shift is included because it steps the playhead.
            if (mods == Qt::NoModifier || mods == Qt::ShiftModifier)
                event->accept();
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
        case Qt::Key_0:
            // On many keyboards a plus is typed with Shift, so that one combination is let
            // through.
            if (mods == Qt::NoModifier || (key->key() == Qt::Key_Plus && mods == Qt::ShiftModifier))
                event->accept();
            break;
        case Qt::Key_Escape:
            // Only while it gives up a drag: a dialog's Escape stays the dialog's.
            if (drag_ != Drag::None)
                event->accept();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
    case QEvent::ToolTip: {
        // A mark's name and time, and whether it lies past the media's end.
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = mark_at(help->pos());
        if (row < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QString tip = QStringLiteral("%1  %2").arg(ms_to_time(mark_time_ms(row)), mark_name(row));
        if (is_past_end(row))
            tip += QStringLiteral("\nAt or past the end of the media");
        else if (is_hidden(row))
            tip += QStringLiteral("\nHidden");
        QToolTip::showText(help->globalPos(), tip, this, mark_rect(row));
        return true;
    }
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change in scale: 0.1 zooms in by a tenth, -0.1 out by a
            // tenth.
            zoom_by(1.0 + gesture->value(), gesture->position().x());
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // Other changes, such as a moved centre, do not zoom.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoom_by(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()).x());
            gestures->accept(pinch);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void ChapterTimeline::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int count = int(marks_.size());
    // Zoom keys hold the playhead in place while it is in view, and otherwise the middle of the
    // track.
    const double zoom_x = [this] {
        const double x = x_of(double(playhead_ms_));
        return x >= track_left() && x <= track_left() + track_width()
                   ? x
                   : track_left() + track_width() / 2.0;
    }();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (drag_ != Drag::None) {
            cancel_drag();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool forward = event->key() == Qt::Key_Right;
        if (mods == Qt::ShiftModifier) {
            // A frame, or a second without a frame rate.
            const qint64 step = fps_ > 0 ? qint64(std::ceil(1000.0 / fps_)) : 1000;
            const qint64 to = std::clamp<qint64>(playhead_ms_ + (forward ? step : -step), 0,
                                                 length_ms());
            // The step is rounded up so that it reaches the next frame, and snapping then finds
            // that frame's start. At 30 frames per second, 34 plus 34 is 68, which snaps to 67,
            // the start of frame 2; back from there, 33 snaps to 34.
            seek_to(fps_ > 0 ? std::min(snapped(to), length_ms()) : to);
            ensure_visible(playhead_ms_);
            return;
        }
        if (mods != Qt::NoModifier || count == 0)
            break;
        int row = current_;
        if (row < 0) {
            // From the playhead: the next mark after it, or the last before.
            row = forward ? row_for_time(document_->chapters(), playhead_ms_)
                          : row_for_time(document_->chapters(), playhead_ms_ - 1) - 1;
            // With no mark on that side of the playhead, the first or last mark is taken.
            row = std::clamp(row, 0, count - 1);
        } else {
            row = std::clamp(row + (forward ? 1 : -1), 0, count - 1);
        }
        set_current(row, true);
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        if (mods != Qt::NoModifier || count == 0)
            break;
        set_current(event->key() == Qt::Key_Home ? 0 : count - 1, true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0 && current_ < count)
            emit edit_name_requested(current_);
        return;
    case Qt::Key_Delete:
        // The list deletes chapters, not the timeline.
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom_by(2.0, zoom_x);
        return;
    case Qt::Key_Minus:
        zoom_by(0.5, zoom_x);
        return;
    case Qt::Key_0:
        if (mods == Qt::NoModifier) {
            zoom_to_fit();
            return;
        }
        break;
    default:
        break;
    }
    // Keys not used here go to the base class, which ignores them so that the parent can act on
    // them, Escape without a drag among them.
    QWidget::keyPressEvent(event);
}

void ChapterTimeline::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Every width measured is the old font's.
    ruler_label_width_ = 0;
    // -1 marks a width as not measured; the next painting measures what it shows.
    for (Mark &mark : marks_) {
        mark.full_width = -1;
        mark.elided_for = -1;
        mark.elided_name.clear();
    }
    // The size hints are built from the font's height.
    updateGeometry();
    update();
}

void ChapterTimeline::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    if (current_ >= 0)
        notify_accessibility(QAccessible::Focus, current_);
}

void ChapterTimeline::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ChapterTimeline::seek_to(qint64 ms)
{
    // A seek made here wants the playhead in view, even if the user had scrolled away from it. The
    // signal goes out even when the position is unchanged.
    follow_playhead_ = true;
    set_playhead_ms(ms);
    emit seek_requested(ms);
}

void ChapterTimeline::select_only(int row)
{
    // With a model, selection_changed() announces the change to assistive technology; without one
    // it is announced here.
    if (selection_ && selection_->model()) {
        const QModelIndex index = selection_->model()->index(row, 0);
        selection_->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                               | QItemSelectionModel::Rows);
    } else {
        const int before = own_selection_;
        own_selection_ = row;
        if (before >= 0)
            notify_accessibility(QAccessible::SelectionRemove, before);
        notify_accessibility(QAccessible::SelectionAdd, row);
    }
}

void ChapterTimeline::set_current(int row, bool select)
{
    if (row < 0 || row >= marks_.size())
        return;
    // Set directly, because without a selection model no signal would do it.
    current_ = row;
    if (select)
        select_only(row);
    ensure_visible(marks_[row].ms);
    update();
    if (hasFocus())
        notify_accessibility(QAccessible::Focus, row);
}

void ChapterTimeline::selection_changed(const QItemSelection &selected,
                                        const QItemSelection &deselected)
{
    update();
    // A range covers columns as well as rows. Counting only ranges that begin at column 0
    // announces a row once, even if its columns come in separate ranges.
    for (const QItemSelectionRange &range : deselected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (range.left() == 0)
                notify_accessibility(QAccessible::SelectionRemove, row);
    for (const QItemSelectionRange &range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (range.left() == 0)
                notify_accessibility(QAccessible::SelectionAdd, row);
}

void ChapterTimeline::notify_accessibility(int event_type, int child)
{
    // Nobody listens without an assistive technology: no interface is made.
    if (!QAccessible::isActive())
        return;
    // Value changes have their own event class, which carries the new time as text.
    if (event_type == QAccessible::ValueChanged) {
        // A mark's time, or the playhead's (the child after the marks).
        const qint64 ms = child >= 0 && child < marks_.size() ? mark_time_ms(child) : playhead_ms_;
        QAccessibleValueChangeEvent event(this, ms_to_time(ms));
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleEvent event(this, QAccessible::Event(event_type));
    // A negative child means that the event is about the timeline as a whole.
    if (child >= 0)
        event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace sorvane
