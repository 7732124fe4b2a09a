// The chapter timeline painted with 1,000 marks, into an image offscreen:
// all of them in view (the whole length), and zoomed in to two minutes, where
// the labels show, elided.
// Floor: the same widget painted with no chapters. The list's selection is
// given, one chapter selected, as the Creator gives it.

#include "bench_support.h"

#include "core/document/chapter_document.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/timeline/chapter_timeline.h"

#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QRegion>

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
    // As in the Creator: the list's selection, one chapter selected.
    ChapterListModel model(&document);
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(MARKS / 2, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    timeline.set_selection_model(&selection);
    for (ChapterTimeline *widget : {&timeline, &empty}) {
        widget->resize(WIDTH, widget->sizeHint().height());
        widget->set_length_ms(qint64(MARKS) * 3500 + 60'000);
        widget->set_playhead_ms(1'234'567);
    }
    // The playhead moving, as during playback: the strip it leaves and the
    // one it enters, each 13 pixels wide.
    {
        QImage image(timeline.size(), QImage::Format_ARGB32_Premultiplied);
        timeline.render(&image);
        qint64 position = 1'234'567;
        const double strips = median_ms(runs, [&] {
            const int from = int(timeline.x_of(double(position)));
            position += 40;
            timeline.set_playhead_ms(position);
            const int to = int(timeline.x_of(double(position)));
            timeline.render(&image, QPoint(), QRegion(from - 6, 0, 13, timeline.height()));
            timeline.render(&image, QPoint(), QRegion(to - 6, 0, 13, timeline.height()));
        });
        print_row(QStringLiteral("timeline: the playhead moved one frame, its two strips repainted "
                                 "(1,000 marks, the whole length in view)"),
                  strips, std::nullopt, QStringLiteral("ms"), QStringLiteral("(for information)"));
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
