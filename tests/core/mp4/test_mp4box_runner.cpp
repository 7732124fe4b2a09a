#include "core/mp4/mp4box_locator.h"
#include "core/mp4/mp4box_runner.h"
#include "standin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;

namespace {

// SORVANE_FIXTURES has to be a string literal, because it is joined to the next literal at compile
// time.
QString fixture(const QString &name)
{
    return QStringLiteral(SORVANE_FIXTURES "/mp4box-reports/") + name;
}

// The fixture's text; a missing fixture fails the test that reads it.
QString read_fixture(const QString &name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable(QStringLiteral("missing fixture ") + name), __FILE__, __LINE__);
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestMp4BoxRunner : public QObject {
    Q_OBJECT

private slots:
    void info_joins_stdout_then_stderr()
    {
        Mp4BoxStandIn standin;
        standin.script_output("out 1\nout 2\n", "err 1\n");
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), QStringLiteral("x.mp4")));
        QVERIFY(report);
        QCOMPARE(report.value(), QStringLiteral("out 1\nout 2\nerr 1\n"));
    }

    void streams_are_decoded_leniently_with_lf_line_ends()
    {
        Mp4BoxStandIn standin;
        // The literal is cut after \xff because the b is a hex digit and would be taken into the
        // escape. The lone byte ff and the unfinished sequence c3 are not valid UTF-8 and come out
        // as U+FFFD; CR LF and a lone CR both become LF.
        standin.script_output("a\xff" "b\r\nc\rd\n", "e\xc3\r\n", 0);
        const auto run = testing::wait_for(run_mp4box_command(QStringLiteral("mp4box"), {QStringLiteral("-info")}));
        QVERIFY(run);
        QCOMPARE(run->standard_output, QStringLiteral("a\uFFFDb\nc\nd\n"));
        QCOMPARE(run->standard_error, QStringLiteral("e\uFFFD\n"));
    }

    void progress_arrives_while_it_runs_data()
    {
        QTest::addColumn<StandardErrorRoute>("route");
        QTest::addColumn<bool>("temporary_folder");
        QTest::addColumn<int>("files_while_running"); // in the temporary folder
#ifdef Q_OS_LINUX
        // On Linux the best route holds standard error in memory, so no file shows up in the
        // temporary folder; elsewhere it is expected to use one file.
        QTest::newRow("in memory") << StandardErrorRoute::Best << true << 0;
#else
        QTest::newRow("best") << StandardErrorRoute::Best << true << 1;
#endif
        QTest::newRow("temporary file") << StandardErrorRoute::TemporaryFile << true << 1;
        // The file route is asked for but has no folder to write to. The run must still succeed
        // and deliver its progress, with no file.
        QTest::newRow("no temporary folder: a pipe") << StandardErrorRoute::TemporaryFile << false << 0;
        QTest::newRow("pipe") << StandardErrorRoute::Pipe << true << 0;
    }

    // The progress pieces of standard error reach the caller while MP4Box
    // runs, not all at its end; the whole of standard error comes back; and
    // nothing is left in the temporary folder.
    void progress_arrives_while_it_runs()
    {
        QFETCH(StandardErrorRoute, route);
        QFETCH(bool, temporary_folder);
        QFETCH(int, files_while_running);
        testing::PrivateTempFolder temp;
        QVERIFY(temp.isValid());
        QTemporaryDir media;
        const QString input = media.filePath(QStringLiteral("in.mp4"));
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "A"}})));
        // The folder gone is never created, so a temporary file cannot be opened there.
        if (!temporary_folder)
            qputenv("TMPDIR", QFile::encodeName(temp.filePath(QStringLiteral("gone"))));
        Mp4BoxStandIn standin;
        // Six pieces 150 ms apart leave five gaps, 750 ms between the first piece and the last.
        // The check below asks for 400 ms, which leaves room for a slow machine but fails if the
        // pieces arrive together at the end.
        standin.script_pace(6, 150);

        QElapsedTimer clock;
        QList<qint64> arrivals;
        QList<int> percents;
        // The run's files in the temporary folder (the stand-in and this
        // test keep folders there too).
        const auto run_files = [&temp] {
            // The prefix picks out the files that belong to the run, so other entries in the
            // folder do not disturb the counts.
            return temp.entries().filter(QRegularExpression(QStringLiteral("^sorvane-mp4box-")));
        };
        QStringList held_while_running;
        Mp4BoxRunHooks hooks;
        hooks.standard_error = route;
        // The clock has to be running before the first piece arrives, since elapsed() means
        // nothing on a timer that was not started.
        hooks.started = [&](QProcess *) { clock.start(); };
        hooks.progress = [&](const ProgressPiece &piece) {
            arrivals << clock.elapsed();
            percents << piece.percent;
            // Overwritten with each piece, so after the run it holds the listing taken at the last
            // one, when the run had not yet returned.
            held_while_running = run_files();
        };
        const auto run = testing::wait_for(run_mp4box_command(
            QStringLiteral("mp4box"),
            {QStringLiteral("-udta"), QStringLiteral("0:type=chpl"), input, QStringLiteral("-out"),
             media.filePath(QStringLiteral("out.mp4"))},
            hooks));
        // Read straight after the wait, before any check, so that it marks the end of the run as
        // closely as possible.
        const qint64 ended = clock.elapsed();
        QVERIFY(run);
        QCOMPARE(run->exit_status, 0);
        // Comparing the list first also makes sure that arrivals has an element before first() is
        // called on it.
        QCOMPARE(percents, (QList<int>{0, 20, 40, 60, 80, 100}));
        // The first pieces came about 0.75 s before MP4Box ended.
        QVERIFY2(ended - arrivals.first() >= 400,
                 qPrintable(QStringLiteral("first piece at %1 ms, end at %2 ms").arg(arrivals.first()).arg(ended)));
        QVERIFY(run->standard_error.contains(QStringLiteral("(40/100)")));
        QCOMPARE(held_while_running.size(), files_while_running);
        // The same listing after the run must be empty, whichever route was taken.
        QCOMPARE(run_files(), QStringList());
    }

    void non_zero_exit_is_returned()
    {
        Mp4BoxStandIn standin;
        standin.script_failure(3, "broken\n");
        const auto run = testing::wait_for(run_mp4box_command(QStringLiteral("mp4box"), {QStringLiteral("-add")}));
        // The result holds a value although the program exited with 3; it is a failure only when
        // there is no run to report on.
        QVERIFY(run);
        QCOMPARE(run->exit_status, 3);
        QCOMPARE(run->standard_error, QStringLiteral("broken\n"));
        // The information run ignores the status and returns the text.
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), QStringLiteral("x.mp4")));
        QVERIFY(report);
        QCOMPARE(report.value(), QStringLiteral("broken\n"));
    }

    void each_path_is_one_argument()
    {
        Mp4BoxStandIn standin;
        // These arguments would be split, dropped or carried out if the command passed through a
        // shell: spaces, letters beyond ASCII, an empty argument, quotes, a star and a command
        // substitution.
        const QStringList args{QStringLiteral("-no-check"), QStringLiteral("-add"),
                               QStringLiteral("/tmp/my videos/a b.mp4"),
                               QStringLiteral("/tmp/Überraschung ñ/日本.mp4"), QStringLiteral(""),
                               QStringLiteral("$(touch /tmp/x) ; \"q\" 'q' *")};
        standin.script_output("", "");
        QVERIFY(testing::wait_for(run_mp4box_command(QStringLiteral("mp4box"), args)));
        QVERIFY(testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), args[2])));
        const auto runs = standin.invocations();
        QCOMPARE(runs.size(), 2);
        // Comparing whole lists also shows that the empty argument arrives and that no argument is
        // added.
        QCOMPARE(runs[0], args);
        QCOMPARE(runs[1], (QStringList{QStringLiteral("-info"), args[2]}));
    }

    void start_failures_by_kind()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString plain_file = dir.filePath(QStringLiteral("mp4box-plain"));
        QVERIFY(testing::write_bytes(plain_file, "#!/bin/sh\nexit 0\n"));
        // Without the execute permission the file can be found but not started, which is the
        // difference the cases below turn on.
        QVERIFY(QFile::setPermissions(plain_file, QFile::ReadOwner | QFile::WriteOwner));
        const QString folder = dir.filePath(QStringLiteral("mp4box-folder"));
        QVERIFY(QDir().mkdir(folder));

        const QByteArray old_path = qgetenv("PATH");
        // In front of the old path, so that the bare names mp4box-plain and mp4box-folder are met
        // here first.
        qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(dir.path()) + QDir::listSeparator())
                            + old_path);
        struct Case {
            QString program;
            FailureKind kind;
        };
        // A name that leads nowhere is ProgramNotFound. One that leads to something that cannot be
        // run, a plain file or a folder, is PermissionDenied, whether given as a full path or as a
        // bare name to be looked up.
        const QList<Case> cases{
            {QStringLiteral("sorvane-no-such-program"), FailureKind::ProgramNotFound},
            {dir.filePath(QStringLiteral("missing/mp4box")), FailureKind::ProgramNotFound},
            {plain_file, FailureKind::PermissionDenied},
            {QStringLiteral("mp4box-plain"), FailureKind::PermissionDenied},
            {folder, FailureKind::PermissionDenied},
            {QStringLiteral("mp4box-folder"), FailureKind::PermissionDenied},
        };
        for (const Case &c : cases) {
            const auto run = testing::wait_for(run_mp4box_command(c.program, {QStringLiteral("-version")}));
            QVERIFY2(!run, qPrintable(c.program));
            QCOMPARE(run.failure().kind, c.kind);
            // The message has to name the program as the caller gave it, a bare name included.
            QVERIFY2(run.failure().message.contains(c.program), qPrintable(run.failure().message));
            const auto report = testing::wait_for(run_mp4box_info(c.program, QStringLiteral("x.mp4")));
            QVERIFY(!report);
            QCOMPARE(report.failure().kind, c.kind);
        }
        // A missing program says so, and where it was looked for: never that
        // the input is missing.
        const auto missing = testing::wait_for(
            run_mp4box_command(QStringLiteral("sorvane-no-such-program"), {}));
        // Only the first folder is compared, because the rest of the list depends on the PATH of
        // the machine.
        QVERIFY2(missing.failure().message.startsWith(
                     QStringLiteral("MP4Box was not found.\nLooked for sorvane-no-such-program in:\n  ")
                     + QDir::toNativeSeparators(dir.path()) + QLatin1Char('\n')),
                 qPrintable(missing.failure().message));
        qputenv("PATH", old_path);
    }

    // No program given: the first mp4box or MP4Box on the search path (no
    // setting is readable in a program without a name).
    void program_found_when_none_is_given_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mp4box") << "mp4box";
        QTest::newRow("MP4Box") << "MP4Box";
    }

    void program_found_when_none_is_given()
    {
        QFETCH(QString, name);
        Mp4BoxStandIn standin(name);
        // An empty program name asks the run to search for itself; the two rows make sure that
        // either spelling is found.
        const auto run = testing::wait_for(run_mp4box_command(QString(), {QStringLiteral("-version")}));
        QVERIFY2(run, qPrintable(run ? QString() : run.failure().message));
        QCOMPARE(run->exit_status, 0);
        // Only the stand-in logs: another MP4Box further on would not.
        QCOMPARE(standin.invocations(), QList<QStringList>{{QStringLiteral("-version")}});
    }

    // The stand-in answers -version as MP4Box does: on standard error only,
    // a version line first, the copyright line next, exit status 0.
    void standin_answers_version_like_mp4box()
    {
        const auto answer = [](const QString &program) {
            return testing::wait_for(run_mp4box_command(program, {QStringLiteral("-version")}));
        };
        const auto check = [](const Result<Mp4BoxRun> &run) {
            QVERIFY(run);
            QCOMPARE(run->exit_status, 0);
            QCOMPARE(run->standard_output, QString());
            const QStringList lines = run->standard_error.split(QLatin1Char('\n'));
            QVERIFY2(QRegularExpression(QStringLiteral("^MP4Box - GPAC version \\S+$"))
                         .match(lines.value(0))
                         .hasMatch(),
                     qPrintable(lines.value(0)));
            QVERIFY2(lines.value(1).startsWith(QStringLiteral("(c) 2000-")), qPrintable(lines.value(1)));
            QVERIFY(run->standard_error.endsWith(QLatin1Char('\n')));
        };
        {
            Mp4BoxStandIn standin;
            check(answer(standin.program()));
        }
        // A failing QVERIFY inside the lambda returns from the lambda alone, so the test has to
        // ask for itself whether it should go on.
        if (QTest::currentTestFailed())
            return;
        const Result<QString> real = locate_mp4box(default_mp4box_search());
        if (!real)
            QSKIP("no real MP4Box on the search path to compare with");
        check(answer(real.value()));
    }

    void terminal_escapes_are_removed()
    {
        const QString raw = read_fixture(QStringLiteral("info_nonexistent.stderr"));
        // Makes sure that the recording really holds an escape character; without one the
        // comparison below would prove nothing about removing them.
        QVERIFY(raw.contains(QChar(0x1b)));
        QCOMPARE(strip_terminal_escapes(raw),
                 QStringLiteral("Error opening file work/e/nope.mp4: Requested URL is not valid or "
                                "cannot be found\n"));
    }
};

QTEST_GUILESS_MAIN(TestMp4BoxRunner)
#include "test_mp4box_runner.moc"
