// The chapter timeline painted with 1,000 marks, into an image offscreen:
// all of them in view (the whole length), and zoomed in to two minutes, where
// the labels show, elided.
// Floor: the same widget painted with no chapters.

#include "bench_support.h"

#include "core/document/chapter_document.h"
#include "gui/timeline/chapter_timeline.h"

#include <QImage>
#include <QPainter>

namespace sorvane::bench {

namespace {

constexpr int MARKS = 1000;
// A timeline across a large window.
constexpr int WIDTH = 1280;

double paint_ms(int runs, ChapterTimeline &timeline)
{
    QImage image(timeline.size(), QImage::Format_ARGB32_Premultiplied);
    // The first paint measures the labels once; the medians are of repaints.
    timeline.render(&image);
    return median_ms(runs, [&] { timeline.render(&image); });
}

} // namespace

void run_timeline(int runs)
{
    ChapterDocument document;
    ChapterDocument empty_document;
    document.reset(make_chapters(MARKS));
    ChapterTimeline timeline(&document);
    ChapterTimeline empty(&empty_document);
    for (ChapterTimeline *widget : {&timeline, &empty}) {
        widget->resize(WIDTH, widget->sizeHint().height());
        widget->set_length_ms(qint64(MARKS) * 3500 + 60'000);
        widget->set_playhead_ms(1'234'567);
    }
    const double floor = paint_ms(runs, empty);
    print_row(QStringLiteral("timeline repaint, 1,000 marks (the whole length in view; "
                             "floor: no chapters)"),
              paint_ms(runs, timeline), floor, QStringLiteral("ms"), QStringLiteral("≤ 8 ms"));
    for (ChapterTimeline *widget : {&timeline, &empty}) {
        widget->zoom_to(120'000.0 / widget->track_width(), widget->track_left());
        widget->scroll_to(1'000'000);
    }
    const double zoomed_floor = paint_ms(runs, empty);
    print_row(QStringLiteral("timeline repaint, 1,000 marks (two minutes in view, labels elided)"),
              paint_ms(runs, timeline), zoomed_floor, QStringLiteral("ms"), QStringLiteral("≤ 8 ms"));
}

} // namespace sorvane::bench
