// A modified chapter list outlives a crash: the program is killed while the
// list is unsaved, and the next start offers it back.

#include "core/chapters/chapter_recovery.h"
#include "core/document/chapter_document.h"
#include "gui/app/main_window.h"
#include "core/settings/settings.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/creator/chapter_creator_tab.h"
#include "scripted_dialogs.h"
#include "widget_helpers.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

using namespace sorvane;
using namespace sorvane::testing;

class TestRecovery : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> data; // the data folders of both programs

    // Starts the program's window with chapters added, and waits until it
    // kept them; the path of its recovery file, or empty.
    QString start_holder(QProcess &holder, const QStringList &chapters)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        holder.setProcessEnvironment(environment);
        holder.start(QStringLiteral(WINDOW_HOLDER_BINARY), chapters);
        if (!holder.waitForStarted(10000))
            return QString();
        QByteArray said;
        while (!said.contains('\n') && holder.waitForReadyRead(20000))
            said += holder.readAllStandardOutput();
        if (!said.startsWith("kept "))
            return QString();
        return QString::fromUtf8(said.mid(5).trimmed());
    }

    QStringList recovery_files() const
    {
        return QDir(ChapterRecovery::default_folder()).entryList(QDir::Files);
    }

private slots:
    void initTestCase()
    {
        // The same identity as the program: the same data folder.
        QCoreApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
        QCoreApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    }

    void init()
    {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("XDG_DATA_HOME", data->path().toLocal8Bit());
    }

    void restore_after_a_kill_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("refused") << false;
    }

    void restore_after_a_kill()
    {
        QFETCH(bool, restore);
        QProcess holder;
        const QString kept =
            start_holder(holder, {QStringLiteral("00:00:00.000=Opening"),
                                  QStringLiteral("00:01:30.500=Grüße, 日本")});
        QVERIFY2(!kept.isEmpty(), holder.readAllStandardError().constData());
        QVERIFY(kept.startsWith(ChapterRecovery::default_folder()));

        // While that program runs, its list is its own: nothing is offered.
        {
            MainWindow window;
            ScriptedDialogs dialogs;
            window.offer_recovered_list();
            QCOMPARE(dialogs.calls().size(), 0);
        }

        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(kept));

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScriptedDialogs dialogs;
        dialogs.answer_yes_no(restore);
        window.offer_recovered_list();
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Restore Chapter List"));
        QVERIFY2(dialogs.calls()[0].text.startsWith(
                     QStringLiteral("Sorvane ended without saving a chapter list of 2 chapters (")),
                 qPrintable(dialogs.calls()[0].text));
        ChapterCreatorTab *tab = window.creator_tab();
        if (restore) {
            QCOMPARE(chapter_rows(tab->chapters()),
                     (QStringList{"00:00:00.000|Opening", QString::fromUtf8("00:01:30.500|Grüße, 日本")}));
            // Restored, not saved: modified, and one undo step.
            QVERIFY(tab->is_modified());
            QCOMPARE(window.windowHandle()->title(), QStringLiteral("MP4 Sorvane*"));
            QCOMPARE(tab->undo_stack()->count(), 1);
        } else {
            QVERIFY(tab->chapters().isEmpty());
        }
        // Offered once: the killed program's file and lock are gone.
        QVERIFY(!QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(kept + QStringLiteral(".lock")));
        ScriptedDialogs again;
        window.offer_recovered_list();
        QCOMPARE(again.calls().size(), 0);
        tab->set_chapters({}); // closes without a question
    }

    void kept_while_modified_and_gone_once_saved()
    {
        MainWindow window;
        ChapterCreatorTab *tab = window.creator_tab();
        tab->document()->add({QStringLiteral("00:00:05.000"), QStringLiteral("Kept")});
        QTRY_VERIFY(QFileInfo::exists(tab->recovery()->path()));
        QVERIFY(read_bytes(tab->recovery()->path()).contains("\"Kept\""));
        // Back to the unmodified list: nothing to recover.
        tab->undo_stack()->undo();
        QTRY_VERIFY(!QFileInfo::exists(tab->recovery()->path()));
        QCOMPARE(recovery_files(), QStringList());
    }
};

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
