/*
 * Checks the main window from outside: its icon, title and tabs, how its layout holds when texts
 * or sizes change, and how it drops its on-top flag and closes. No window is shared between tests.
 * Tests that measure or click first show the window and wait until it is exposed, as layout and
 * window state settle only while events are processed. Inner widgets are mostly found by object
 * name, so renaming one in the GUI breaks the test that looks for it. Where a window is to destroy
 * itself, a QPointer that turns null is the proof.
 */
#include "gui/app/main_window.h"
#include "gui/app/sorvane_application.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "gui/jobs/jobs_tab.h"
#include "core/player/mpc_client.h"
#include "core/player/pause_poller.h"
#include "gui/remover/chapter_remover_tab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeView>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <QWindow>

using sorvane::ChapterCreatorTab;
using sorvane::MainWindow;

namespace {

// Counts the Hide events of the object it is installed on; those of child widgets do not pass
// through it.
struct HideCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        // False lets the event go on to the window; true would swallow it and change the behaviour
        // being watched.
        return false;
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Each size of the window icon shows the pixels as they are stored (RGBA
    // bytes, row after row): colours in their channels, transparent corners
    // around the opaque film strip.
    void window_icon_sizes_and_pixels()
    {
        const QIcon icon = sorvane::SorvaneApplication::window_icon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
        for (int size : {16, 32, 48, 64}) {
            // WINDOW_ICON_DIR has to be a string literal, because it is joined to the file name at
            // compile time.
            QFile raw(QStringLiteral(WINDOW_ICON_DIR "/sorvane-%1.rgba").arg(size));
            QVERIFY(raw.open(QIODevice::ReadOnly));
            const QByteArray stored = raw.readAll();
            const QImage shown =
                icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_RGBA8888);
            QCOMPARE(shown.size(), QSize(size, size));
            // Four bytes a pixel, so 1024 for size 16 and 16384 for size 64. This must hold before
            // the QImage below is built: it reads straight from the buffer without knowing its
            // length.
            QCOMPARE(stored.size(), qsizetype(size) * size * 4);
            // A pixmap holds premultiplied pixels; the stored ones are not.
            const QImage expected =
                QImage(reinterpret_cast<const uchar *>(stored.constData()), size, size, size * 4,
                       QImage::Format_RGBA8888)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .convertToFormat(QImage::Format_RGBA8888);
            // Exact equality works only because the stored pixels took the same way through
            // premultiplied form. That form loses colour: a stored (10, 20, 30, 0) comes back as
            // (0, 0, 0, 0).
            QVERIFY(shown == expected);
            QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(shown.pixelColor(size / 2, size / 2).alpha(), 255);
        }
    }

    void window_title_size_and_tabs()
    {
        MainWindow window;
        // Qt replaces [*] on screen by the mark for unsaved changes, but windowTitle() returns it
        // as it was set.
        QCOMPARE(window.windowTitle(), QStringLiteral("MP4 Sorvane[*]"));
        QCOMPARE(window.size(), QSize(600, 650));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QTabWidget *notebook = window.tabs();
        QCOMPARE(notebook->parentWidget(), &window);
        QCOMPARE(notebook->count(), 4);
        QCOMPARE(notebook->tabText(0), QStringLiteral("  Creator  "));
        QCOMPARE(notebook->tabText(1), QStringLiteral("  Extractor  "));
        QCOMPARE(notebook->tabText(2), QStringLiteral("  Remover  "));
        QCOMPARE(notebook->tabText(3), QStringLiteral("  Jobs  "));
        QCOMPARE(notebook->widget(0), window.creator_tab());
        QCOMPARE(notebook->widget(1), window.extractor_tab());
        QCOMPARE(notebook->widget(2), window.remover_tab());
        QCOMPARE(notebook->widget(3), window.jobs_tab());
        QCOMPARE(notebook->currentIndex(), 0);
        QCOMPARE(window.layout()->contentsMargins(), QMargins(5, 5, 5, 5));
    }

    void window_keeps_its_size_when_shown_and_with_long_texts()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(600, 650));
        auto *status = window.creator_tab()->findChild<QLabel *>(QStringLiteral("status_line"));
        QVERIFY(status);
        // A label without word wrap normally asks for the width of its whole text, and the layout
        // would pass that on as the window's minimum width. Neither the size nor the minimum may
        // follow it here.
        status->setText(QString(300, QLatin1Char('x')));
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), QSize(600, 650));
        QVERIFY(window.minimumWidth() <= 600);
    }

    // Down to its smallest size nothing on a page is cut: buttons, boxes and
    // fields get at least what they ask for, and all lie inside the window.
    void smallest_size_cuts_nothing()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize smallest = window.minimumSize();
        QVERIFY2(smallest.width() <= 600 && smallest.height() <= 650,
                 qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));
        // A minimum that was never set is 0 by 0 and would pass the check above, so a lower bound
        // is needed too.
        QVERIFY(smallest.width() > 300 && smallest.height() > 300);
        // Qt limits a resize to the minimum size, so asking for 1 by 1 gives the smallest window
        // there is.
        window.resize(1, 1);
        QTRY_COMPARE(window.size(), smallest);
        for (int page = 0; page < window.tabs()->count(); ++page) {
            // Pages other than the current one are hidden and would be skipped below, so each is
            // brought to the front and laid out first.
            window.tabs()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QWidget *widget : window.tabs()->currentWidget()->findChildren<QWidget *>()) {
                // The status line is exempt, as its text may be longer than the window is wide.
                if (!widget->isVisibleTo(&window) || widget->objectName() == QLatin1String("status_line"))
                    continue;
                const QString what = QStringLiteral("page %1: %2 \"%3\"")
                                         .arg(page)
                                         .arg(QString::fromLatin1(widget->metaObject()->className()),
                                              widget->property("text").toString());
                const QRect in_window(widget->mapTo(&window, QPoint(0, 0)), widget->size());
                QVERIFY2(window.rect().contains(in_window), qPrintable(what));
                // Buttons must get their full preferred width, or their text is cut. Fields and
                // labels are held only to their minimum, since a line edit may well be narrower
                // than it prefers.
                if (qobject_cast<QAbstractButton *>(widget))
                    QVERIFY2(widget->width() >= widget->sizeHint().width(), qPrintable(what));
                else if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QLabel *>(widget))
                    QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(what));
            }
        }
    }

    void creator_layout_follows_the_window()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChapterCreatorTab *tab = window.creator_tab();
        auto *name = tab->findChild<QLineEdit *>(QStringLiteral("name_entry"));
        auto *list = tab->findChild<QTreeView *>(QStringLiteral("chapter_list"));
        auto *get_time = tab->findChild<QPushButton *>(QStringLiteral("get_time"));
        auto *time_label = tab->findChild<QLabel *>(QStringLiteral("time_label"));
        QVERIFY(name && list && get_time && time_label);

        // "Get Time" stays put while the time text changes.
        const int get_time_x = get_time->mapTo(&window, QPoint()).x();
        for (const char *text : {"Current Time: Cannot connect", "Current Time: 01:02:03.456",
                                 "Current Time: Error"}) {
            time_label->setText(QString::fromLatin1(text));
            QCoreApplication::processEvents();
            // Applies a pending layout change at once; otherwise the position could be compared
            // before the new text had any effect.
            window.layout()->activate();
            QCOMPARE(get_time->mapTo(&window, QPoint()).x(), get_time_x);
        }

        // The name field and the name column grow with the window; nothing
        // scrolls sideways.
        const int name_width = name->width();
        // The window gains 300 pixels, from 600 to 900, and the name field must take more than 200
        // of them.
        window.resize(900, 650);
        QTRY_COMPARE(window.width(), 900);
        QTRY_VERIFY(name->width() > name_width + 200);
        QCOMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    void every_button_has_a_tooltip()
    {
        MainWindow window;
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            if (qobject_cast<QTabBar *>(button->parentWidget()))
                continue; // the tab bar's own scroll arrows
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
        }
    }

    void always_on_top_only_at_first()
    {
        QPointer<MainWindow> root = new MainWindow;
        root->show();
        QVERIFY(root->windowFlags() & Qt::WindowStaysOnTopHint);
        HideCounter hides;
        root->installEventFilter(&hides);
        QTRY_VERIFY_WITH_TIMEOUT(!(root->windowFlags() & Qt::WindowStaysOnTopHint), 1000);
        // The widget and its native window keep separate flags, so both are checked. Changing them
        // through setWindowFlags() would hide the widget, which the counter would notice.
        QVERIFY(!(root->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        // Never hidden on the way: that would flicker and, under X11, give
        // the window another id than the one it came up with.
        QCOMPARE(hides.count, 0);
        QVERIFY(root->isVisible());
        delete root;
    }

    void closing_with_a_name_edit_open()
    {
        // Allocated with new because the window deletes itself after closing; on the stack it
        // would be destroyed twice.
        QPointer<MainWindow> root = new MainWindow;
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        ChapterCreatorTab *tab = root->creator_tab();
        tab->set_chapters({{QStringLiteral("00:00:01.000"), QStringLiteral("Intro")}});
        QTRY_VERIFY_WITH_TIMEOUT(!(root->windowFlags() & Qt::WindowStaysOnTopHint), 5000);
        // Another window has the focus: the editor never gets it, so no
        // focus-out ends the edit when the window goes.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        tab->start_edit(0, QStringLiteral("name"));
        // Without an open editor the close below would prove nothing about ending an edit.
        QVERIFY(tab->cell_editor());
        root->close();
        QTRY_VERIFY(root.isNull());
    }

    void close_request_stops_monitoring_and_destroys_window()
    {
        QPointer<MainWindow> root = new MainWindow;
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QPointer<sorvane::PausePoller> detection = root->creator_tab()->capture_group()->pause_detection();
        // Takes the first check box found in the Creator, so it has to be the one that starts the
        // pause detection.
        QTest::mouseClick(root->creator_tab()->findChild<QCheckBox *>(), Qt::LeftButton);
        QVERIFY(detection->is_running());
        root->close();
        // Checked before any further events are processed: close() itself must stop the detection,
        // not the later destruction. The window still exists at this point, and only the wait
        // below lets it go.
        QVERIFY(!detection->is_running());
        QVERIFY(root->isHidden());
        QTRY_VERIFY(root.isNull());
    }
};

// The application object made here is a plain QApplication, which is why the icon test asks
// SorvaneApplication's static function instead of the running application.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
