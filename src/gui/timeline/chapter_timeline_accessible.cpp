/*
 * Presents a chapter timeline widget to Qt's accessibility as a list with one child per mark and
 * the playhead as the last child. Once the factory is installed, Qt gets the list interface from
 * it, and the list creates its child items on first request, registers them with QAccessible and
 * keeps them until its own destructor. An item holds no chapter data, just its row, and reads the
 * timeline at each call, so names, times and boxes follow the widget without an update here.
 */
#include "gui/timeline/chapter_timeline_accessible.h"

#include "core/chapters/chapter_time.h"
#include "gui/timeline/chapter_timeline.h"

#include <QPointer>

namespace sorvane {

namespace {

// A mark (row 0 and up) or the playhead (row -1) of a timeline. It stays
// valid while the timeline has such a row.
class TimelineItemAccessible final : public QAccessibleInterface {
public:
    TimelineItemAccessible(const ChapterTimelineAccessible *list, ChapterTimeline *timeline,
                           int row)
        : list_(list), timeline_(timeline), row_(row)
    {
    }

    bool is_playhead() const { return row_ < 0; }

    bool isValid() const override
    {
        // The QPointer turns null when the widget is destroyed, and a row drops out when marks are
        // removed: with 3 marks, rows 0 to 2 are valid and row 3 is not. text(), rect() and
        // state() check this before they read the timeline.
        return timeline_ && (is_playhead() || row_ < timeline_->mark_count());
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return list_->window(); }
    QAccessibleInterface *parent() const override
    {
        return const_cast<ChapterTimelineAccessible *>(list_);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name:
            return is_playhead() ? QStringLiteral("Playhead") : timeline_->mark_name(row_);
        case QAccessible::Value:
            return ms_to_time(is_playhead() ? timeline_->playhead_ms()
                                            : timeline_->mark_time_ms(row_));
        case QAccessible::Description:
            if (is_playhead())
                return QString();
            // The end of the media is tested first, so a mark that is also hidden gets this text
            // and not "Hidden".
            if (timeline_->is_past_end(row_))
                return QStringLiteral("At or past the end of the media");
            if (timeline_->is_hidden(row_))
                return QStringLiteral("Hidden");
            return QString();
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect box;
        if (is_playhead()) {
            // The playhead has no box of its own, so one is made 3 pixels to each side of its
            // position: x = 100 covers 97 to 103.
            const int x = int(timeline_->x_of(double(timeline_->playhead_ms())));
            box = QRect(x - 3, 0, 7, timeline_->height());
        } else {
            box = timeline_->mark_rect(row_);
        }
        // Emptiness must survive the mapping to the screen, because state() reads an empty
        // rectangle as off screen.
        if (box.isEmpty())
            return {};
        return QRect(timeline_->mapToGlobal(box.topLeft()), box.size());
    }

    QAccessible::Role role() const override
    {
        return is_playhead() ? QAccessible::Indicator : QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (rect().isEmpty())
            state.offscreen = true;
        if (is_playhead()) {
            state.readOnly = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = timeline_->is_selected(row_);
        // The same condition as in focusChild(), so the item that reports focus is the one the
        // list names.
        state.focused = timeline_->hasFocus() && timeline_->current_mark() == row_;
        return state;
    }

private:
    // The list deletes its items in its destructor, so they do not outlive this pointer.
    const ChapterTimelineAccessible *list_;
    QPointer<ChapterTimeline> timeline_;
    int row_;
};

// Qt passes the class name with its namespace, as the meta-object holds it. A null result leaves
// the object to other factories; a new interface passes into Qt's keeping.
QAccessibleInterface *timeline_factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("sorvane::ChapterTimeline"))
        if (auto *timeline = qobject_cast<ChapterTimeline *>(object))
            return new ChapterTimelineAccessible(timeline);
    return nullptr;
}

} // namespace

ChapterTimelineAccessible::ChapterTimelineAccessible(ChapterTimeline *timeline)
    : QAccessibleWidget(timeline, QAccessible::List)
{
}

ChapterTimelineAccessible::~ChapterTimelineAccessible()
{
    // The items were registered, so they are deleted through their ids, which also takes them out
    // of Qt's cache. A plain delete would leave entries there that point to freed memory.
    for (QAccessibleInterface *item : std::as_const(marks_))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(item));
    if (playhead_)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(playhead_));
}

ChapterTimeline *ChapterTimelineAccessible::timeline() const
{
    return static_cast<ChapterTimeline *>(widget());
}

int ChapterTimelineAccessible::childCount() const
{
    return timeline()->mark_count() + 1;
}

QAccessibleInterface *ChapterTimelineAccessible::mark_item(int row) const
{
    // Fills the cache without gaps, so that an item's position in marks_ equals its row: asking
    // for row 4 with 2 items cached creates rows 2, 3 and 4. row must not be negative. Items of
    // removed marks stay cached as invalid and serve again when their row returns.
    while (marks_.size() <= row) {
        auto *item = new TimelineItemAccessible(this, timeline(), int(marks_.size()));
        QAccessible::registerAccessibleInterface(item);
        marks_.append(item);
    }
    return marks_[row];
}

QAccessibleInterface *ChapterTimelineAccessible::playhead_item() const
{
    if (!playhead_) {
        playhead_ = new TimelineItemAccessible(this, timeline(), -1);
        QAccessible::registerAccessibleInterface(playhead_);
    }
    return playhead_;
}

QAccessibleInterface *ChapterTimelineAccessible::child(int index) const
{
    const int marks = timeline()->mark_count();
    if (index < 0 || index > marks)
        return nullptr;
    // With 3 marks, indexes 0 to 2 give marks and 3 gives the playhead. A fourth mark moves the
    // playhead to index 4, but its object stays the same.
    return index == marks ? playhead_item() : mark_item(index);
}

int ChapterTimelineAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (child && child == playhead_)
        return timeline()->mark_count();
    // An item whose row is gone is still found in marks_, hence the check against the present
    // count. A null or unknown pointer gives -1 from indexOf itself.
    const int row = int(marks_.indexOf(const_cast<QAccessibleInterface *>(child)));
    return row < timeline()->mark_count() ? row : -1;
}

QAccessibleInterface *ChapterTimelineAccessible::childAt(int x, int y) const
{
    // Qt passes screen coordinates, while the timeline looks marks up in its own. The playhead is
    // reached by index, not by position.
    const int row = timeline()->mark_at(timeline()->mapFromGlobal(QPoint(x, y)));
    return row >= 0 ? mark_item(row) : nullptr;
}

QAccessibleInterface *ChapterTimelineAccessible::focusChild() const
{
    const int row = timeline()->current_mark();
    if (timeline()->hasFocus() && row >= 0 && row < timeline()->mark_count())
        return mark_item(row);
    return nullptr;
}

QString ChapterTimelineAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return widget()->accessibleName();
    if (t == QAccessible::Description)
        return QStringLiteral("%1 chapters; the playhead at %2")
            .arg(timeline()->mark_count())
            .arg(ms_to_time(timeline()->playhead_ms()));
    return QAccessibleWidget::text(t);
}

void install_chapter_timeline_accessibility()
{
    // The initializer of a static local runs once, so further calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(timeline_factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace sorvane
