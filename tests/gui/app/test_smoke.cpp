/*
 * Drives built executables as child processes and judges them from outside, by process state,
 * folder listings and file hashes. The longer test runs in two acts that share one environment and
 * one set of scratch folders: a holder process gets MP4Box writing and is killed halfway, then the
 * program itself is started and must clear what remains. Hashes taken before the first act are
 * compared after each of them. The helpers report failure through their return values, so the
 * checks stay in the test methods.
 */
#include "system_conditions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Starts the real program on the offscreen platform and sees it keep running,
// and clean up after a run that was killed.
using sorvane::testing::process_runs;

namespace {

// Reads the file through the hash in pieces, so a large movie is never held in memory whole. A
// file that can't be opened gives an empty array instead of a digest.
QByteArray file_hash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Hidden entries count, since a killed run leaves a folder whose name starts with a dot. Sorting
// by name fixes the order, so a listing can be compared with a literal list.
QStringList all_entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// True only for a normal exit with code 0 within two minutes; a tool that can't be started fails
// the same wait. The output is filled in on success only.
bool run_tool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

class TestSmoke : public QObject {
    Q_OBJECT

private slots:
    void program_starts_and_keeps_running()
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SORVANE_BINARY), QStringList());
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        // Here the timeout is the good outcome. The wait also returns false for a process that has
        // already ended, which is why the state is checked next.
        QVERIFY2(!program.waitForFinished(1000), "the program ended within a second");
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished(10000));
    }

    // The real MP4Box is killed with the program in the middle of its write:
    // the input and the older output the user agreed to replace keep every
    // byte, and the next start of the program removes what the run left (its
    // hidden folder with the partial file next to the output, its private
    // temporary folder): afterwards a listing of both folders shows only
    // the user's files.
    void a_start_removes_what_a_killed_real_write_left()
    {
#ifndef Q_OS_LINUX
        QSKIP("the parent-death signal is a Linux matter");
#else
        QString mp4box = QStandardPaths::findExecutable(QStringLiteral("MP4Box"));
        // Executable names are case-sensitive here, so both spellings are tried.
        if (mp4box.isEmpty())
            mp4box = QStandardPaths::findExecutable(QStringLiteral("mp4box"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (mp4box.isEmpty() || ffmpeg.isEmpty() || ffprobe.isEmpty())
            QSKIP("needs the real MP4Box, ffmpeg and ffprobe on the PATH");
        QProcess probe;
        probe.start(mp4box, {QStringLiteral("-version")});
        QVERIFY(probe.waitForFinished(10000));
        if (!probe.readAllStandardError().contains("GPAC"))
            QSKIP("the MP4Box on the PATH is not GPAC's");

        QTemporaryDir work;
        QVERIFY(work.isValid());
        // The movies and the temporary files get folders of their own, so each listing shows only
        // what belongs there; the source clip stays outside both.
        const QString media = work.filePath(QStringLiteral("media"));
        const QString temp = work.filePath(QStringLiteral("tmp"));
        const QString home = work.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(media) && QDir().mkpath(temp) && QDir().mkpath(home));
        // Many small samples: MP4Box writes this for a second or more.
        const QString piece = work.filePath(QStringLiteral("piece.mp4"));
        const QString input = media + QStringLiteral("/movie.mp4");
        const QString older = media + QStringLiteral("/movie_with_chapters.mp4");
        // 20 seconds at 1000 frames a second make 20,000 tiny samples. The loop count below means
        // 20 repeats after the first pass, so the input holds 21 × 20,000 = 420,000 samples,
        // copied without encoding them again.
        QVERIFY(run_tool(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "color=s=16x16:r=1000",
                                  "-t", "20", "-c:v", "mpeg4", "-g", "100000", piece}));
        QVERIFY(run_tool(ffmpeg, {"-v", "error", "-y", "-stream_loop", "20", "-i", piece, "-c", "copy",
                                  input}));
        // The older output is a real movie, so ffprobe can still read it at the end.
        QVERIFY(QFile::copy(piece, older));
        const QByteArray input_hash = file_hash(input);
        const QByteArray older_hash = file_hash(older);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Puts the MP4Box that was probed above first in the search path of the child processes.
        environment.insert(QStringLiteral("PATH"), QFileInfo(mp4box).absolutePath() + QLatin1Char(':')
                                                       + environment.value(QStringLiteral("PATH")));
        // Both the holder and the program get this folder; with different ones, the second would
        // not look where the first left its files.
        environment.insert(QStringLiteral("TMPDIR"), temp);
        environment.insert(QStringLiteral("HOME"), home);
        // These variables take precedence over HOME, so they are redirected too, keeping the
        // user's own settings and data out of the test.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(variable), home + QLatin1Char('/') + QLatin1String(variable));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess holder;
        holder.setProcessEnvironment(environment);
        holder.start(QStringLiteral(CHILD_HOLDER_BINARY), {input});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 20000);
        const qint64 pid = holder.readLine().trimmed().toLongLong();
        // Text that is no number converts to 0, and a signal to process 0 would hit the test's own
        // process group, so this check has to come before the guard below.
        QVERIFY(pid > 0);
        // A failed check returns from the method early; the guard then still ends MP4Box.
        const auto reap = qScopeGuard([pid] {
            if (process_runs(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        // Killed once MP4Box has written part of its file.
        const auto partial_size = [&] {
            for (const QString &entry : all_entries(media)) {
                if (!entry.startsWith(QLatin1Char('.')))
                    continue;
                for (const QFileInfo &file : QDir(media + QLatin1Char('/') + entry).entryInfoList(QDir::Files | QDir::Hidden)) {
                    if (file.suffix() == QLatin1String("mp4"))
                        return file.size();
                }
            }
            return qint64(0);
        };
        // Also stops waiting when MP4Box ends early, so the next check can name that cause instead
        // of a timeout.
        QVERIFY(QTest::qWaitFor([&] { return partial_size() > 0 || !process_runs(pid); }, 20000));
        QVERIFY2(process_runs(pid), "MP4Box ended before it could be killed");
        holder.kill(); // SIGKILL: no chance to clean up
        QVERIFY(holder.waitForFinished());
        // Only the holder was killed; MP4Box has to end as a consequence.
        QTRY_VERIFY_WITH_TIMEOUT(!process_runs(pid), 5000);

        const QStringList users{QStringLiteral("movie.mp4"), QStringLiteral("movie_with_chapters.mp4")};
        const QStringList left_next_to_output = all_entries(media);
        // Remembered by name, because the program started below may create temporary entries of
        // its own, which must not count as leftovers.
        const QStringList left_in_temp = all_entries(temp);
        QVERIFY2(left_next_to_output.size() > users.size(), qPrintable(left_next_to_output.join(',')));
        QVERIFY2(!left_in_temp.isEmpty(), "the killed run left nothing in the temporary folder");
        QCOMPARE(file_hash(input), input_hash);
        QCOMPARE(file_hash(older), older_hash);

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SORVANE_BINARY), QStringList());
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(10000);
        });
        const auto killed_runs_folders = [&] {
            QStringList left;
            for (const QString &entry : left_in_temp) {
                if (QFileInfo::exists(temp + QLatin1Char('/') + entry))
                    left << entry;
            }
            return left;
        };
        // The cleanup happens some time after the process starts, so the listing is polled.
        QTRY_COMPARE_WITH_TIMEOUT(all_entries(media), users, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(killed_runs_folders(), QStringList(), 5000);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(file_hash(input), input_hash);
        QCOMPARE(file_hash(older), older_hash);
        // ffprobe reads both as the movies they were.
        for (const QString &file : {input, older}) {
            QByteArray streams;
            QVERIFY(run_tool(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                       file}, &streams));
            // One line per stream is printed, so an extra stream would fail this as well.
            QCOMPARE(streams.trimmed(), QByteArray("video"));
        }
#endif
    }
};

// The test process needs no display of its own; the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
