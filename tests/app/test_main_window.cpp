/*
 * Checks the main window: its title, size, tabs and margins, how it behaves once shown, and what
 * closing it tears down. Each window test hands a bare QWidget to SorvaneApp, which fills it. The
 * root is held in a QPointer, so a test can see when it has been destroyed, and the app object
 * outlives the window each time.
 */
#include "common/settings.h"
#include "app/sorvane_app.h"
#include "creator/chapter_creator_tab.h"
#include "extractor/chapter_extractor_tab.h"
#include "remover/chapter_remover_tab.h"

#include <QLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

using sorvane::SorvaneApp;

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void create_no_window_is_zero_off_windows()
    {
#ifdef Q_OS_WIN
        QCOMPARE(sorvane::CREATE_NO_WINDOW, 0x08000000u);
#else
        QCOMPARE(sorvane::CREATE_NO_WINDOW, 0u);
#endif
        sorvane::minimize_console(); // nothing to minimise here; must simply return
    }

    void window_title_size_and_tabs()
    {
        QPointer<QWidget> root = new QWidget;
        SorvaneApp app(root);
        QCOMPARE(root->windowTitle(), QStringLiteral("MP4 Sorvane"));
        QCOMPARE(root->size(), QSize(600, 650));
        QVERIFY(root->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(app.notebook->parentWidget(), root.data());
        QCOMPARE(app.notebook->count(), 3);
        QCOMPARE(app.notebook->tabText(0), QStringLiteral("  Creator  "));
        QCOMPARE(app.notebook->tabText(1), QStringLiteral("  Extractor  "));
        QCOMPARE(app.notebook->tabText(2), QStringLiteral("  Remover  "));
        // Pages are compared as well as labels, so two swapped pages fail even under the right
        // names.
        QCOMPARE(app.notebook->widget(0), app.creator_tab->frame);
        QCOMPARE(app.notebook->widget(1), app.extractor_tab->frame);
        QCOMPARE(app.notebook->widget(2), app.remover_tab->frame);
        QCOMPARE(app.notebook->currentIndex(), 0);
        const QMargins margins = root->layout()->contentsMargins();
        QCOMPARE(margins, QMargins(5, 5, 5, 5));
        delete root;
    }

    void window_keeps_its_size_when_shown_and_with_long_texts()
    {
        QPointer<QWidget> root = new QWidget;
        SorvaneApp app(root);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QCOMPARE(root->size(), QSize(600, 650));
        // A text of 300 characters is far wider than 600 pixels; the window must not grow to fit
        // it.
        app.creator_tab->status_var.set(QString(300, QLatin1Char('x')));
        // Lets pending layout work happen before the size is read again.
        QCoreApplication::processEvents();
        QCOMPARE(root->size(), QSize(600, 650));
        QVERIFY(root->minimumWidth() <= 600);
        delete root;
    }

    void always_on_top_only_at_first()
    {
        QPointer<QWidget> root = new QWidget;
        SorvaneApp app(root);
        root->show();
        QVERIFY(root->windowFlags() & Qt::WindowStaysOnTopHint);
        // The flag must be dropped within a second of showing. Changing window flags can hide a
        // widget in Qt, hence the visibility check that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!(root->windowFlags() & Qt::WindowStaysOnTopHint), 1000);
        QVERIFY(root->isVisible());
        delete root;
    }

    void closing_with_a_name_edit_open()
    {
        QPointer<QWidget> root = new QWidget;
        {
            SorvaneApp app(root);
            root->show();
            QVERIFY(QTest::qWaitForWindowExposed(root));
            app.creator_tab->chapters = {{QStringLiteral("00:00:01.000"), QStringLiteral("Intro")}};
            // Fills the tree from the chapters just set, so that item 0 exists for start_edit().
            app.creator_tab->refresh_tree();
            // Another window has the focus: the editor never gets it, so no
            // focus-out ends the edit when the window goes.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            app.creator_tab->start_edit(app.creator_tab->tree->topLevelItem(0), QStringLiteral("name"));
            // Without an open editor, the close below would not test the case.
            QVERIFY(app.creator_tab->edit_entry);
            root->close();
            // The window is destroyed through the event loop, not inside close(), so this waits
            // while events run.
            QTRY_VERIFY(root.isNull());
            // The tab goes after the window and its widgets.
        }
        QVERIFY(root.isNull());
    }

    void close_request_stops_monitoring_and_destroys_window()
    {
        QPointer<QWidget> root = new QWidget;
        SorvaneApp app(root);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        app.creator_tab->monitoring_active = true;
        root->close();
        // Checked with no event processing after close(): monitoring must stop during the close
        // itself, before the window is destroyed.
        QVERIFY(!app.creator_tab->monitoring_active);
        QTRY_VERIFY(root.isNull());
    }
};

// Supplies a main() with a QApplication, which widgets need, and runs each private slot as a test.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
