// Files dropped on each tab: chapter text files and MP4-family files start
// the tab's command; anything else is refused in the status line.

#include "gui/app/main_window.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "gui/remover/chapter_remover_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "widget_helpers.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include <memory>

using namespace sorvane;
using namespace sorvane::testing;

// Each test plays a drag by sending Qt's events straight to a tab, then reads the outcome from
// that tab's status line, the files in the folder and the recorded MP4Box runs. Results are
// polled, because a command may still be working when the drop event returns.
class TestFileDrops : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window;
    // Made anew for each data row as well as each test, since Qt Test calls init() and cleanup()
    // around every row. A movie_with_chapters.mp4 from one row therefore cannot satisfy the
    // existence check of another.
    std::unique_ptr<QTemporaryDir> dir;

    // Every name but "creator" and "extractor" gives the Remover, so rows for a further tab need a
    // branch here first.
    QWidget *tab_named(const QString &name) const
    {
        if (name == QLatin1String("creator"))
            return window->creator_tab();
        if (name == QLatin1String("extractor"))
            return window->extractor_tab();
        return window->remover_tab();
    }

    // Drags urls over the tab and drops them, as the window system does;
    // false when the tab did not take the drag.
    static bool drop(QWidget *tab, const QList<QUrl> &urls)
    {
        // Both events keep only a pointer to this object. It may live on the stack because
        // sendEvent() returns after the tab has handled the event.
        QMimeData data;
        data.setUrls(urls);
        const QPoint where = tab->rect().center();
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &enter);
        // A drop follows only an accepted enter event, so a refused drag ends here and the tab
        // never sees the drop.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &dropped);
        // True means that the drop was delivered, not that the tab could use it: the folder and
        // two-file rows also get true and are refused in the status line.
        return true;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first, while the folder its tabs worked on still exists. Left to the
        // members' own destruction, which runs in reverse order of declaration, the folder would
        // go first.
        window.reset();
        dir.reset();
    }

    void drops_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("files"); // made in the folder; "folder/" is a folder
        QTest::addColumn<QString>("status");    // the status line afterwards (its start)
        // An empty name demands more than no file: drops() then also requires that MP4Box was not
        // run at all.
        QTest::addColumn<QString>("made");      // a file that the command made, if any
        QTest::newRow("chapter text file on the Creator")
            << "creator" << QStringList{"list.txt"} << "Loaded 2 chapters from list.txt" << "";
        QTest::newRow("MP4 on the Creator")
            << "creator" << QStringList{"movie.mp4"}
            << "Success - 1 chapters added to movie_with_chapters.mp4" << "movie_with_chapters.mp4";
        QTest::newRow("audio book on the Creator, extension in capitals")
            << "creator" << QStringList{"book.M4B"} << "Success - 1 chapters added to "
            << "book_with_chapters.M4B";
        // The name saved.txt comes from the dialog answer prepared in drops(), whereas the other
        // result names are derived from the dropped file.
        QTest::newRow("MP4 on the Extractor")
            << "extractor" << QStringList{"movie.mp4"} << "Success - extracted 1 chapters to"
            << "saved.txt";
        QTest::newRow("MP4 on the Remover")
            << "remover" << QStringList{"movie.mov"} << "Success - chapters removed, created: "
            << "movie_no_chapters.mov";
        // Other media is the media the list is for, without an MP4 command.
        QTest::newRow("Matroska file on the Creator")
            << "creator" << QStringList{"clip.mkv"} << "Media: clip.mkv" << "";
        QTest::newRow("document on the Creator")
            << "creator" << QStringList{"notes.pdf"}
            << "Cannot open notes.pdf: neither a chapter file (.txt, .vtt, .xml, .json, .cue) nor a "
               "media file" << "";
        QTest::newRow("chapter text file on the Remover")
            << "remover" << QStringList{"list.txt"} << "Cannot open list.txt: not an MP4 file"
            << "";
        QTest::newRow("file without extension on the Extractor")
            << "extractor" << QStringList{"README"} << "Cannot open README: not an MP4 file" << "";
        // The name ends in .mp4, so a tab that looked only at the extension would take this folder
        // for a movie.
        QTest::newRow("folder") << "creator" << QStringList{"folder.mp4/"}
                                << "Cannot open folder.mp4: not a file" << "";
        QTest::newRow("two files") << "remover" << QStringList{"a.mp4", "b.mp4"}
                                   << "Drop one file at a time" << "";
        QTest::newRow("link to elsewhere") << "creator" << QStringList{"https://example.org/a.mp4"}
                                           << "Cannot open https://example.org/a.mp4: not a file "
                                              "on this computer"
                                           << "";
    }

    void drops()
    {
        QFETCH(QString, tab);
        QFETCH(QStringList, files);
        QFETCH(QString, status);
        QFETCH(QString, made);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(dir->filePath(QStringLiteral("saved.txt"))); // the Extractor's save
        // This one chapter is what the MP4 rows add, hence "1 chapters added" in their status. For
        // a dropped .txt the list is emptied again, so that the final comparison finds the file's
        // two chapters and nothing else.
        window->creator_tab()->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")}});
        if (tab == QLatin1String("creator") && files.first().endsWith(QLatin1String(".txt")))
            window->creator_tab()->set_chapters({});

        QList<QUrl> urls;
        for (const QString &name : files) {
            if (name.startsWith(QLatin1String("https:"))) {
                urls << QUrl(name);
                continue;
            }
            const QString path = dir->filePath(QString(name).remove(QLatin1Char('/')));
            // Whatever is neither a folder nor .txt gets the same MP4 bytes. The different
            // outcomes for movie.mp4, clip.mkv, notes.pdf and README thus come from the name, not
            // from the content.
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(path));
            else if (name.endsWith(QLatin1String(".txt")))
                QVERIFY(write_bytes(path, "00:00:00.000 One\n00:01:00.000 Two\n"));
            else
                QVERIFY(write_bytes(path, make_test_mp4({{0, "Old"}})));
            urls << QUrl::fromLocalFile(path);
        }
        QWidget *target = tab_named(tab);
        window->tabs()->setCurrentWidget(target);
        QVERIFY(drop(target, urls));
        // Waiting for the final status comes before the checks below, which would otherwise look
        // for the made file, or count runs, while the command is still under way.
        QTRY_VERIFY2(status_text(target).startsWith(status), qPrintable(status_text(target)));
        if (!made.isEmpty())
            QVERIFY2(QFileInfo::exists(dir->filePath(made)), qPrintable(made));
        else
            QVERIFY(standin.invocations().isEmpty()); // no MP4Box run
        if (tab == QLatin1String("creator") && files.first().endsWith(QLatin1String(".txt")))
            QCOMPARE(chapter_rows(window->creator_tab()->chapters()),
                     (QStringList{"00:00:00.000|One", "00:01:00.000|Two"}));
    }

    // What the Extractor found stays on its page: saved again in another
    // format, or put into the Creator's list as one undo step.
    void extractor_shows_what_it_found()
    {
        Mp4BoxStandIn standin;
        const QString movie = dir->filePath(QStringLiteral("movie.mp4"));
        // Start times are in milliseconds: 65000 is 65 seconds, which the list below must show as
        // 00:01:05.000.
        QVERIFY(write_bytes(movie, make_test_mp4({{0, "Opening"}, {65000, "Second"}})));
        ChapterExtractorTab *extractor = window->extractor_tab();
        window->tabs()->setCurrentWidget(extractor);
        {
            // Each step has its own ScriptedDialogs, so its calls are counted from zero: one for
            // the cancelled save, one for Save As, none for the edit.
            ScriptedDialogs dialogs;
            dialogs.answer_file(QString()); // the first save is cancelled
            QVERIFY(drop(extractor, {QUrl::fromLocalFile(movie)}));
            QTRY_COMPARE(dialogs.calls().size(), 1);
        }
        auto *found = extractor->findChild<QTreeWidget *>(QStringLiteral("found_chapters"));
        auto *label = extractor->findChild<QLabel *>(QStringLiteral("found_label"));
        // The list must be there although the save was cancelled, since the buttons used below
        // work on what was found, not on a saved file.
        QVERIFY(found && label && found->isVisible());
        QCOMPARE(found->topLevelItemCount(), 2);
        QCOMPARE(found->topLevelItem(1)->text(0), QStringLiteral("00:01:05.000"));
        QCOMPARE(found->topLevelItem(1)->text(1), QStringLiteral("Second"));
        QCOMPARE(label->text(), QStringLiteral("Found 2 chapters in movie.mp4's chapter list"));

        // Save As in another format.
        {
            ScriptedDialogs dialogs;
            dialogs.answer_save(dir->filePath(QStringLiteral("found.vtt")),
                                QStringLiteral("WebVTT chapters"));
            extractor->findChild<QPushButton *>(QStringLiteral("save_found"))->click();
            QCOMPARE(dialogs.calls().size(), 1);
            // The offered name is built from the movie's and ends in .txt, even though the answer
            // then picks WebVTT and another name.
            QCOMPARE(dialogs.calls()[0].initial_name, QStringLiteral("movie_chapters.txt"));
        }
        QVERIFY(read_bytes(dir->filePath(QStringLiteral("found.vtt"))).startsWith("WEBVTT"));
        QVERIFY(status_text(extractor).endsWith(QStringLiteral("found.vtt as WebVTT chapters")));

        // Edit in Creator: the Creator's list (empty: nothing asked) takes them.
        ScriptedDialogs dialogs;
        extractor->findChild<QPushButton *>(QStringLiteral("edit_found"))->click();
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(window->tabs()->currentWidget(), window->creator_tab());
        QCOMPARE(chapter_rows(window->creator_tab()->chapters()),
                 (QStringList{"00:00:00.000|Opening", "00:01:05.000|Second"}));
        QVERIFY(window->creator_tab()->is_modified());
        window->creator_tab()->set_chapters({});
    }

    void a_drag_without_files_is_not_taken()
    {
        // Text alone carries no URLs. The enter event is built here because drop() can only make
        // drags with a URL list.
        QMimeData data;
        data.setText(QStringLiteral("just text"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->creator_tab(), &enter);
        QVERIFY(!enter.isAccepted());
    }
};

// Supplies main() and runs the private slots. The .moc file must be included after the class,
// because a Q_OBJECT class defined in a .cpp file gets its meta-object code only that way.
QTEST_MAIN(TestFileDrops)
#include "test_file_drops.moc"
