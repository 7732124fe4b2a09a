// The chapter timeline: its mapping of pixels to time, seeking, zoom,
// dragging marks (snapped to frames, one undo step, Escape), the selection
// shared with the list, the keyboard, and what a screen reader is told.

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/timeline/chapter_timeline.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace sorvane;

namespace {

// 40 s over a track of 800 pixels: 50 ms a pixel, the track from x = 8.
constexpr int WIDTH = 816;
constexpr qint64 LENGTH = 40'000;

const ChapterList CHAPTERS{{"00:00:00.000", "Opening"},
                           {"00:00:10.000", "Interview"},
                           {"00:00:20.000", "Music"},
                           {"00:00:30.000", "Credits"}};

// What the accessibility layer is told, recorded.
QList<std::pair<QAccessible::Event, int>> accessibility_events;

void record_event(QAccessibleEvent *event)
{
    accessibility_events.append({event->type(), event->child()});
}

// A mouse event as the window system sends it, with the buttons held.
void send_mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestChapterTimeline : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    ChapterDocument *document = nullptr;
    ChapterListModel *model = nullptr;
    QItemSelectionModel *selection = nullptr;
    ChapterTimeline *timeline = nullptr;
    QLineEdit *before = nullptr;

    // A height in the marks' band, under the labels.
    int mark_y() const { return timeline->height() - 30; }
    int x_at(qint64 ms) const { return int(timeline->x_of(double(ms))); }
    qint64 chapter_ms(int row) const { return time_to_ms(document->chapters()[row].time).value_or(-1); }

    void drag_mark(int from_x, int to_x, Qt::KeyboardModifiers modifiers, bool release = true)
    {
        const QPoint start(from_x, mark_y());
        send_mouse(timeline, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Past the start distance in steps, as a hand moves, and back to to_x.
        const int sign = to_x >= from_x ? 1 : -1;
        const int beyond = from_x + sign * std::max(std::abs(to_x - from_x), 2 * QApplication::startDragDistance());
        for (int x = from_x; x != beyond; x += sign)
            send_mouse(timeline, QEvent::MouseMove, QPoint(x, start.y()), Qt::NoButton,
                       Qt::LeftButton, modifiers);
        send_mouse(timeline, QEvent::MouseMove, QPoint(to_x, start.y()), Qt::NoButton,
                   Qt::LeftButton, modifiers);
        if (release)
            send_mouse(timeline, QEvent::MouseButtonRelease, QPoint(to_x, start.y()),
                       Qt::LeftButton, Qt::NoButton, modifiers);
    }

private slots:
    void init()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        before = new QLineEdit(window.get());
        layout->addWidget(before);
        document = new ChapterDocument(window.get());
        document->reset(CHAPTERS);
        model = new ChapterListModel(document, window.get());
        selection = new QItemSelectionModel(model, window.get());
        timeline = new ChapterTimeline(document, window.get());
        timeline->set_selection_model(selection);
        timeline->set_length_ms(LENGTH);
        layout->addWidget(timeline);
        window->resize(WIDTH, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(timeline->width(), WIDTH);
        QCOMPARE(timeline->ms_per_pixel(), 50.0);
    }

    void cleanup()
    {
        window.reset();
        QAccessible::installUpdateHandler(nullptr);
        accessibility_events.clear();
    }

    // Pixels to time and back at several zooms, the ends included.
    void mapping_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<qint64>("ms_per_px_x1000"); // expected, in microseconds a pixel
        QTest::addColumn<bool>("chapters");
        QTest::newRow("whole length") << LENGTH << 1.0 << qint64(50'000) << true;
        QTest::newRow("4x") << LENGTH << 4.0 << qint64(12'500) << true;
        QTest::newRow("closest zoom") << LENGTH << 1e9 << qint64(100) << true;
        QTest::newRow("an hour and a bit") << qint64(3'723'456) << 3.0 << qint64(1'551'440) << true;
        QTest::newRow("very short media") << qint64(7) << 1.0 << qint64(100) << false;
        QTest::newRow("length 0: the chapters and a margin")
            << qint64(0) << 1.0 << qint64(50'000) << true;
    }
    void mapping()
    {
        QFETCH(qint64, length);
        QFETCH(double, zoom);
        QFETCH(qint64, ms_per_px_x1000);
        QFETCH(bool, chapters);
        if (!chapters)
            document->reset({});
        timeline->set_length_ms(length);
        // Length 0: the last chapter (30 s) and 10 s.
        const qint64 span = length > 0 ? length : 40'000;
        QCOMPARE(timeline->span_ms(), span);
        timeline->zoom_by(zoom, timeline->track_left());
        QCOMPARE(qint64(std::llround(timeline->ms_per_pixel() * 1000)), ms_per_px_x1000);
        // Every time in view is found again at its pixel, to the millisecond
        // wherever a pixel is a millisecond or less.
        for (const qint64 ms : {qint64(0), span / 3, span}) {
            timeline->scroll_to(double(ms) - 100 * timeline->ms_per_pixel());
            const double x = timeline->x_of(double(ms));
            QVERIFY2(x >= timeline->track_left() && x <= timeline->track_left() + timeline->track_width() + 0.01,
                     qPrintable(QString::number(x)));
            QVERIFY(std::abs(timeline->time_at(x) - ms) <= 1);
        }
        // Beyond the ends: the ends.
        timeline->scroll_to(0);
        QCOMPARE(timeline->time_at(-500), 0);
        timeline->scroll_to(double(span));
        QCOMPARE(timeline->time_at(timeline->width() + 500), span);
    }

    // A click seeks to the time under the pointer at the current zoom, and a
    // drag on the ruler keeps seeking.
    void click_seeks()
    {
        QSignalSpy seeks(timeline, &ChapterTimeline::seek_requested);
        // 4x around 20 s (x = 408): 12.5 ms a pixel, the view from 15 s.
        timeline->zoom_by(4, 408);
        QCOMPARE(timeline->view_start_ms(), 15'000.0);
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(108, 5)); // the ruler
        QCOMPARE(seeks.size(), 1);
        QCOMPARE(seeks.last().at(0).toLongLong(), 16'250);
        QCOMPARE(timeline->playhead_ms(), 16'250);
        // Between marks, then dragged on.
        send_mouse(timeline, QEvent::MouseButtonPress, QPoint(508, mark_y()), Qt::LeftButton,
                   Qt::LeftButton);
        send_mouse(timeline, QEvent::MouseMove, QPoint(528, mark_y()), Qt::NoButton, Qt::LeftButton);
        send_mouse(timeline, QEvent::MouseButtonRelease, QPoint(528, mark_y()), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(seeks.size(), 3);
        QCOMPARE(seeks.at(1).at(0).toLongLong(), 21'250);
        QCOMPARE(seeks.at(2).at(0).toLongLong(), 21'500);
        QVERIFY(document->undo_stack()->count() == 0);
    }

    // A mark dragged moves its chapter by the time dragged, snapped to frame
    // starts unless Alt is held, never onto or past a neighbour; one undo
    // step restores it.
    void drag_moves_chapter_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<qint64>("expected");
        // +7 px = +350 ms: 10.35 s is nearest the frame of 10.36 s at 25 fps.
        QTest::newRow("25 fps: snapped to 40 ms") << 25.0 << 7 << false << qint64(10'360);
        QTest::newRow("25 fps, Alt: not snapped") << 25.0 << 7 << true << qint64(10'350);
        QTest::newRow("no frame rate") << 0.0 << 7 << false << qint64(10'350);
        QTest::newRow("backwards") << 25.0 << -13 << false << qint64(9'360);
        // 29.97 fps: 10.35 s is nearest frame 310, which starts at
        // 10343.667 ms; a chapter holds 10344 so that it lies in that frame.
        QTest::newRow("29.97 fps: the frame's first millisecond")
            << 30000.0 / 1001 << 7 << false << qint64(10'344);
        QTest::newRow("stops before the next chapter") << 25.0 << 400 << false << qint64(19'960);
        QTest::newRow("stops before the next, Alt") << 25.0 << 400 << true << qint64(19'999);
        QTest::newRow("stops after the previous") << 25.0 << -400 << false << qint64(40);
        QTest::newRow("stops after the previous, Alt") << 25.0 << -400 << true << qint64(1);
    }
    void drag_moves_chapter()
    {
        QFETCH(double, fps);
        QFETCH(int, dx);
        QFETCH(bool, alt);
        QFETCH(qint64, expected);
        timeline->set_frame_rate(fps);
        const int x = x_at(10'000);
        QCOMPARE(timeline->mark_at(QPoint(x, mark_y())), 1);
        drag_mark(x, x + dx, alt ? Qt::AltModifier : Qt::NoModifier);
        QCOMPARE(chapter_ms(1), expected);
        QCOMPARE(document->chapters()[1].name, QStringLiteral("Interview"));
        QCOMPARE(document->undo_stack()->count(), 1);
        QVERIFY(selection->isRowSelected(1, {}));
        document->undo_stack()->undo();
        QCOMPARE(document->chapters(), CHAPTERS);
    }

    // A drag given up by Escape, or by a change of the list under it (an
    // undo, a chapter added: the row dragged may be another chapter by now),
    // moves nothing when the button is let go.
    void drag_given_up_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("a chapter added before it") << "add";
        QTest::newRow("an undo") << "undo";
    }
    void drag_given_up()
    {
        QFETCH(QString, how);
        timeline->set_frame_rate(25);
        document->set_name(3, QStringLiteral("The end"));
        const ChapterList start = document->chapters();
        const int x = x_at(20'000);
        drag_mark(x, x + 60, Qt::NoModifier, false);
        QVERIFY(timeline->is_dragging());
        QCOMPARE(timeline->mark_time_ms(2), 23'000);
        ChapterList expected = start;
        if (how == QLatin1String("escape")) {
            QTest::keyClick(timeline, Qt::Key_Escape);
        } else if (how == QLatin1String("add")) {
            document->add({"00:00:05.000", "Added"});
            expected.insert(1, {"00:00:05.000", "Added"});
        } else {
            document->undo_stack()->undo();
            expected = CHAPTERS;
        }
        QVERIFY(!timeline->is_dragging());
        QCOMPARE(timeline->mark_time_ms(2), expected[2].time == "00:00:20.000" ? 20'000 : 10'000);
        send_mouse(timeline, QEvent::MouseButtonRelease, QPoint(x + 60, mark_y()), Qt::LeftButton,
                   Qt::NoButton);
        QCOMPARE(document->chapters(), expected);
    }

    // Zooming keeps the time under the pointer where it is (the keys: the
    // playhead's).
    void zoom_keeps_time_under_pointer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("in");
        QTest::newRow("Ctrl+wheel in") << "wheel" << true;
        QTest::newRow("Ctrl+wheel out") << "wheel" << false;
        QTest::newRow("pinch in") << "pinch" << true;
        QTest::newRow("pinch out") << "pinch" << false;
        QTest::newRow("key +") << "key" << true;
        QTest::newRow("key -") << "key" << false;
    }
    void zoom_keeps_time_under_pointer()
    {
        QFETCH(QString, how);
        QFETCH(bool, in);
        timeline->zoom_by(8, 408); // room to zoom out
        QPointF pointer(271, mark_y());
        if (how == QLatin1String("key")) {
            timeline->set_playhead_ms(timeline->time_at(pointer.x()));
            pointer.setX(timeline->x_of(double(timeline->playhead_ms())));
        }
        const double before_zoom = timeline->ms_per_pixel();
        const double anchor = timeline->view_start_ms() + (pointer.x() - 8) * before_zoom;
        if (how == QLatin1String("wheel")) {
            QWheelEvent wheel(pointer, timeline->mapToGlobal(pointer), QPoint(),
                              QPoint(0, in ? 240 : -240), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(timeline, &wheel);
        } else if (how == QLatin1String("pinch")) {
            QNativeGestureEvent pinch(Qt::ZoomNativeGesture,
                                      QPointingDevice::primaryPointingDevice(), 2, pointer,
                                      pointer, timeline->mapToGlobal(pointer), in ? 0.5 : -0.4,
                                      QPointF());
            QApplication::sendEvent(timeline, &pinch);
        } else {
            QTest::keyClick(timeline, in ? Qt::Key_Plus : Qt::Key_Minus);
        }
        QVERIFY(in ? timeline->ms_per_pixel() < before_zoom
                   : timeline->ms_per_pixel() > before_zoom);
        const double after =
            timeline->view_start_ms() + (pointer.x() - 8) * timeline->ms_per_pixel();
        QVERIFY2(std::abs(after - anchor) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2").arg(anchor).arg(after)));
    }

    // Zoomed in, the view pages along with the playhead, until the user
    // scrolls it away.
    void view_follows_playhead()
    {
        timeline->zoom_by(4, 8); // 0–10 s in view
        timeline->set_playhead_ms(9'000);
        QCOMPARE(timeline->view_start_ms(), 0.0);
        timeline->set_playhead_ms(12'000);
        QVERIFY(timeline->view_start_ms() <= 12'000);
        QVERIFY(timeline->view_start_ms() + 800 * timeline->ms_per_pixel() >= 12'000);
        // Scrolled away: it stays.
        timeline->findChild<QScrollBar *>()->setValue(0);
        timeline->set_playhead_ms(14'000);
        QCOMPARE(timeline->view_start_ms(), 0.0);
    }

    // Tab reaches the timeline; Left/Right/Home/End go from mark to mark and
    // select it in the list's selection; the list's selection shows.
    void keyboard_and_selection()
    {
        before->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(timeline->hasFocus());
        timeline->set_playhead_ms(15'000);
        const auto selected = [this] {
            QList<int> rows;
            for (const QModelIndex &index : selection->selectedRows())
                rows.append(index.row());
            return rows;
        };
        QTest::keyClick(timeline, Qt::Key_Right); // the next mark after the playhead
        QCOMPARE(selected(), QList<int>{2});
        QCOMPARE(timeline->current_mark(), 2);
        QTest::keyClick(timeline, Qt::Key_Right);
        QTest::keyClick(timeline, Qt::Key_Right); // stays on the last
        QCOMPARE(selected(), QList<int>{3});
        QTest::keyClick(timeline, Qt::Key_Home);
        QCOMPARE(selected(), QList<int>{0});
        QTest::keyClick(timeline, Qt::Key_End);
        QTest::keyClick(timeline, Qt::Key_Left);
        QCOMPARE(selected(), QList<int>{2});
        // The list selects: the timeline follows.
        selection->setCurrentIndex(model->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(timeline->current_mark(), 1);
        QVERIFY(timeline->is_selected(1) && !timeline->is_selected(2));
        // A click on a mark selects it.
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x_at(30'000), mark_y()));
        QCOMPARE(selected(), QList<int>{3});
        // Delete is not the timeline's: the list stays.
        QTest::keyClick(timeline, Qt::Key_Delete);
        QCOMPARE(document->chapters(), CHAPTERS);
        // Shift+Right seeks a frame.
        timeline->set_frame_rate(25);
        QSignalSpy seeks(timeline, &ChapterTimeline::seek_requested);
        QTest::keyClick(timeline, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(seeks.size(), 1);
        QCOMPARE(seeks.last().at(0).toLongLong(), 15'040);
    }

    void edit_name_requests()
    {
        QSignalSpy edits(timeline, &ChapterTimeline::edit_name_requested);
        QTest::mouseDClick(timeline, Qt::LeftButton, {}, QPoint(x_at(20'000), mark_y()));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.last().at(0).toInt(), 2);
        timeline->setFocus();
        QTest::keyClick(timeline, Qt::Key_Right);
        QTest::keyClick(timeline, Qt::Key_Return);
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.last().at(0).toInt(), 3);
        QCOMPARE(document->undo_stack()->count(), 0);
    }

    // Chapters past the media's end are drawn in red, hidden ones grey; the
    // stretch past the end is shaded.
    void marks_flagged_as_the_list_shows_them()
    {
        document->set_media(ChapterMedia{QStringLiteral("film.mp4"), 25'000});
        Chapter hidden = document->chapters()[1];
        hidden.hidden = true;
        document->set_fields(1, hidden);
        timeline->set_length_ms(0); // the document's media: 25 s
        QCOMPARE(timeline->length_ms(), 25'000);
        QVERIFY(timeline->span_ms() > 30'000); // the last chapter stays in reach
        QVERIFY(timeline->is_past_end(3) && !timeline->is_past_end(2));
        QImage image(timeline->size(), QImage::Format_ARGB32);
        timeline->render(&image);
        const auto colour_below_labels = [&](qint64 ms) {
            const int x = int(std::floor(timeline->x_of(double(ms))));
            return image.pixelColor(x, timeline->height() - 30);
        };
        QCOMPARE(colour_below_labels(30'000), QColor(Qt::red));
        QCOMPARE(colour_below_labels(10'000), QColor(Qt::gray));
        QCOMPARE(colour_below_labels(20'000), timeline->palette().color(QPalette::Text));
    }

    // A screen reader finds a list of the marks (name, time, selection, box)
    // and the playhead, and is told when they change, undo included. (The
    // events are seen only where the platform has accessibility, which the
    // offscreen one has not; what the interface reports is checked anyway.)
    void accessibility()
    {
        QAccessible::installUpdateHandler(record_event);
        QAccessible::setActive(true);
        const bool told = QAccessible::isActive();
        const auto was_told = [&](QAccessible::Event type, int child) {
            return !told || accessibility_events.contains(std::pair{type, child});
        };
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(timeline);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 5);
        QAccessibleInterface *interview = list->child(1);
        QCOMPARE(interview->role(), QAccessible::ListItem);
        QCOMPARE(interview->text(QAccessible::Name), QStringLiteral("Interview"));
        QCOMPARE(interview->text(QAccessible::Value), QStringLiteral("00:00:10.000"));
        QCOMPARE(interview->rect().left(), timeline->mapToGlobal(QPoint(x_at(10'000) - 4, 0)).x());
        QCOMPARE(list->indexOfChild(interview), 1);
        QAccessibleInterface *playhead = list->child(4);
        QCOMPARE(playhead->text(QAccessible::Name), QStringLiteral("Playhead"));
        timeline->set_playhead_ms(12'345);
        QCOMPARE(playhead->text(QAccessible::Value), QStringLiteral("00:00:12.345"));
        QVERIFY(was_told(QAccessible::ValueChanged, 4));

        QVERIFY(!interview->state().selected);
        selection->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(interview->state().selected);
        QVERIFY(was_told(QAccessible::SelectionAdd, 1));

        // Moved by a drag, then undone: the value follows each time.
        accessibility_events.clear();
        const int x = x_at(10'000);
        drag_mark(x, x + 20, Qt::AltModifier);
        QCOMPARE(interview->text(QAccessible::Value), QStringLiteral("00:00:11.000"));
        accessibility_events.clear();
        document->undo_stack()->undo();
        QCOMPARE(interview->text(QAccessible::Value), QStringLiteral("00:00:10.000"));
        QVERIFY(was_told(QAccessible::ValueChanged, 1));
        // A chapter removed: one item fewer, the items after it moved up.
        document->remove_rows({0});
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Interview"));
        QVERIFY(was_told(QAccessible::ObjectReorder, -1));
        QAccessible::setActive(false);
    }
};

QTEST_MAIN(TestChapterTimeline)
#include "test_chapter_timeline.moc"
