#pragma once

#include <QAccessibleWidget>
#include <QList>

namespace sorvane {

class ChapterTimeline;

// What a screen reader sees of a chapter timeline: a list whose items are
// the marks, in the rows of the chapters (the chapter's name as the item's
// name, its time as its value, selected as the list selects it, the mark's
// box on screen), and after them the playhead (its time as its value).
class ChapterTimelineAccessible final : public QAccessibleWidget {
public:
    explicit ChapterTimelineAccessible(ChapterTimeline *timeline);
    ~ChapterTimelineAccessible() override;

    ChapterTimeline *timeline() const;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override;

private:
    QAccessibleInterface *mark_item(int row) const;
    QAccessibleInterface *playhead_item() const;

    mutable QList<QAccessibleInterface *> marks_;
    mutable QAccessibleInterface *playhead_ = nullptr;
};

// Makes Qt's accessibility ask for ChapterTimelineAccessible for every
// chapter timeline (QAccessible::installFactory); once per program.
void install_chapter_timeline_accessibility();

} // namespace sorvane
