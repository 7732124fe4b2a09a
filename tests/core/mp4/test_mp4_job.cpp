// The MP4 job pipeline on its own, without a window: what each job ends with,
// the older output that a declined question keeps, and what a failure leaves.

#include "core/files/failure_messages.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_job.h"
#include "core/mp4/mp4_jobs.h"
#include "core/mp4/mp4_chapter_reader.h"

#include "standin.h"
#include "system_conditions.h"
#include "test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;

namespace {

// Answers the job's questions from fixed answers and records them.
struct Answers final : Mp4JobQuestions {
    // With both flags at their defaults a job gets a yes to whatever it asks, so an unexpected
    // question would not fail a test by itself. Tests that expect none compare asked with an empty
    // list.
    bool replace = true;
    bool go_on = true;
    // Unset means that nobody can choose, which leaves a job with a read-only output folder
    // nothing to go on with.
    std::optional<QString> other_output; // the answer to a read-only folder
    QStringList asked;

    // The three overrides record different things: here the whole text, in replace_output the word
    // "replace" with the bare file name, in ask the title alone. The bare name keeps expected
    // values free of the temporary folder's path.
    std::optional<QString> choose_other_output(const QString &text, const QString &) override
    {
        asked << text;
        return other_output;
    }

    bool replace_output(const QString &path) override
    {
        asked << QStringLiteral("replace ") + QFileInfo(path).fileName();
        return replace;
    }
    bool ask(const QString &title, const QString &) override
    {
        asked << title;
        return go_on;
    }
};

// True only when the tool started, ended within 60 seconds, did not crash and returned 0. A
// program that cannot be started makes waitForFinished return false, so it counts as a failure
// too.
bool run_tool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// The length 4 is passed on because the bytes often hold zeros: be32(12) is 00 00 00 0C, which
// would end at its first byte if it were taken as a C string.
QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The size field counts its own 4 bytes and the 4 of the type, hence the 8: a payload of 20 bytes
// gives a box of 28. The type must have at least four characters, as that many are copied. Calls
// nest, inner boxes first, so each outer size comes out right.
QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A chapter list box (version 1) with one name a second from 0.
QByteArray chapter_list_of(const QList<QByteArray> &names)
{
    // The explicit length keeps the seven zeros after the version byte, which the literal would
    // otherwise lose. The count that follows is a single byte, so a list made here can hold at
    // most 255 names.
    QByteArray payload("\1\0\0\0\0\0\0\0", 8);
    payload += char(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        char start[8];
        // Start times count units of 100 nanoseconds, 10,000,000 to the second, so the third name
        // (i = 2) starts at 20,000,000, read back as 00:00:02.000. The cast to quint64 also makes
        // qToBigEndian write all 8 bytes. The name's length goes into one byte, so a name may take
        // up to 255 bytes, and an empty one adds only its zero length.
        qToBigEndian(quint64(i) * 10000000, start);
        payload += QByteArray(start, 8) + char(names[i].size()) + names[i];
    }
    return box("chpl", payload);
}

// The file with a box of user data added at the end of its movie box (the
// movie box must not lie before media data that sample tables point at).
QByteArray with_user_data(QByteArray file, const QByteArray &inner)
{
    // Walks the boxes of the top level from one size field to the next until it meets the movie
    // box. The array is taken by value, so the caller's bytes stay as they were.
    qint64 pos = 0;
    while (pos + 8 <= file.size()) {
        const quint32 size = qFromBigEndian<quint32>(file.constData() + pos);
        if (file.mid(pos + 4, 4) == "moov") {
            const QByteArray udta = box("udta", inner);
            // The new box goes in right behind the movie box's last child, and then the movie
            // box's size grows by the same amount, or a reader would take the user data for a box
            // of the top level. With a movie box of 600 bytes at 40 and 50 bytes of user data, the
            // insertion is at 640 and the size becomes 650.
            file.insert(pos + size, udta);
            // The pointer is fetched after the insertion, since inserting may move the array's
            // storage.
            qToBigEndian(quint32(size + udta.size()), file.data() + pos);
            return file;
        }
        // A size below 8 cannot even cover the box header. Stopping here keeps the walk from
        // standing still on a size of 0; the result is then empty, as for a file without a movie
        // box.
        if (size < 8)
            break;
        pos += size;
    }
    return QByteArray();
}

// The real MP4Box (GPAC) and ffmpeg, when both are there: MP4Box's path.
QString real_mp4box()
{
    // An empty result tells the calling tests to skip. It covers ffmpeg as well, because those
    // tests make their input with it.
    const QString mp4box = QStandardPaths::findExecutable(QStringLiteral("mp4box"));
    if (mp4box.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return QString();
    // A program of this name need not be GPAC's, so its version text is searched for "GPAC" on
    // both output channels. One that does not start prints nothing and so is turned down in the
    // same way.
    QProcess version;
    version.start(mp4box, {QStringLiteral("-version")});
    version.waitForFinished(30000);
    return (version.readAllStandardOutput() + version.readAllStandardError()).contains("GPAC")
               ? mp4box
               : QString();
}

// Three seconds of a sine tone as AAC audio, without a container or an output path: each caller
// appends "-f", a format and the path. The "-y" lets ffmpeg write over an existing file instead of
// asking.
const QStringList FFMPEG_AUDIO{"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=3",
                               "-c:a", "aac"};

} // namespace

// Each test function, and each row of its data table, runs between init() and cleanup() with
// folders of its own, so no output or leftover passes from one to the next. A test writes the
// input, builds a job, sends it through run() and then checks the outcome, the questions asked,
// MP4Box's invocations and what lies on disk.
class TestMp4Job : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> media;
    std::unique_ptr<testing::PrivateTempFolder> temp;
    QString input;

    // Outputs are looked for here too, because the jobs write next to their input unless another
    // output is chosen.
    QString path(const QString &name) const { return media->filePath(name); }

    // Runs a job to its end and hands back the outcome. The lock, the command and the progress
    // callback live in this frame, which is sound because wait_for returns only once the job has
    // its outcome. Without a steps list the progress texts are dropped.
    Mp4JobOutcome run(Mp4Job &job, Answers &answers, QStringList *steps = nullptr)
    {
        // A lock for each run, so that a test with several jobs in a row starts each of them with
        // a command of its own.
        Mp4CommandLock lock;
        Mp4Command command = lock.begin(this);
        const Mp4JobProgress progress = [steps](const QString &status) {
            if (steps)
                *steps << status;
        };
        return testing::wait_for(run_mp4_job(job, command, answers, progress));
    }

private slots:
    void init()
    {
        // The media folder is made before the private temporary folder, cleanup() takes them down
        // in the opposite order, and temporaries() looks only into the private one. Swapping these
        // two lines would change where the media folder is created.
        media = std::make_unique<QTemporaryDir>();
        temp = std::make_unique<testing::PrivateTempFolder>();
        input = path(QStringLiteral("movie.mp4"));
    }

    void cleanup()
    {
        temp.reset(); // the media folder may lie in the earlier temporary folder
        media.reset();
    }

    // The job's own temporary files in the system's temporary folder.
    QStringList temporaries() const
    {
        // Although it stands among the private slots, Qt Test does not run this as a test, because
        // it returns a value. Hidden and system files are listed too, so a leftover cannot escape
        // the check by its attributes.
        return QDir(temp->path()).entryList({QStringLiteral("temp_chapters_*"),
                                            QStringLiteral("mp4info_*")},
                                           QDir::Files | QDir::Hidden | QDir::System);
    }

    void jobs_end_to_end_data()
    {
        // The column "steps" holds the progress texts in the order they arrive, and "status" the
        // text that comes with the outcome. An empty "output" means that the row has no new file
        // to read back.
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("chapters_before");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("output");
        QTest::newRow("add") << "add" << false << int(Mp4JobOutcome::Kind::Done)
                             << "Success - 1 chapters added to movie_with_chapters.mp4"
                             << QStringList{"Checking file...", "Processing... Please wait"}
                             << "movie_with_chapters.mp4";
        QTest::newRow("remove") << "remove" << true << int(Mp4JobOutcome::Kind::Done)
                                << "Success - chapters removed, created: movie_no_chapters.mp4"
                                << QStringList{"Checking for chapters...",
                                               "Removing chapters... Please wait"}
                                << "movie_no_chapters.mp4";
        // Ended is neither success nor failure: the job stops after its first step, so the
        // "Removing chapters" text must not show up in the steps.
        QTest::newRow("remove, nothing to remove")
            << "remove" << false << int(Mp4JobOutcome::Kind::Ended) << "No chapters found"
            << QStringList{"Checking for chapters..."} << QString();
        // The parsing text is the outcome's status and does not pass through the progress
        // callback, so the steps hold a single entry although the user would see two texts.
        QTest::newRow("extract") << "extract" << true << int(Mp4JobOutcome::Kind::Done)
                                 << "Parsing chapters from MP4 info..."
                                 << QStringList{"Checking MP4 structure..."} << QString();
    }

    void jobs_end_to_end()
    {
        QFETCH(QString, job);
        QFETCH(bool, chapters_before);
        QFETCH(int, kind);
        QFETCH(QString, status);
        QFETCH(QStringList, steps);
        QFETCH(QString, output);
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(
            input, testing::make_test_mp4(chapters_before ? testing::TestChapters{{0, "Intro"}}
                                                          : testing::TestChapters{})));
        // A start that is neither zero nor a whole second: the fraction has to survive the trip
        // through MP4Box's chapter file and the new MP4 for the comparison below to hold.
        const ChapterList chapters{{QStringLiteral("00:00:01.500"), QStringLiteral("One")}};
        std::unique_ptr<Mp4Job> described;
        if (job == QLatin1String("add"))
            described = std::make_unique<AddChaptersJob>(QStringLiteral("mp4box"), input, chapters);
        else if (job == QLatin1String("remove"))
            described = std::make_unique<RemoveChaptersJob>(QStringLiteral("mp4box"), input);
        else
            described = std::make_unique<ExtractChaptersJob>(QStringLiteral("mp4box"), input);
        Answers answers;
        QStringList seen;
        const Mp4JobOutcome outcome = run(*described, answers, &seen);

        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.status, status);
        QCOMPARE(seen, steps);
        QVERIFY(answers.asked.isEmpty());
        if (!output.isEmpty()) {
            // The output is judged by what the reader finds in it and not by the status text. A
            // missing chapter list is taken as an empty one, so the removal row passes in either
            // case.
            const Result<Mp4ChapterFile> written = read_mp4_chapters(path(output));
            QVERIFY(written);
            QCOMPARE(written->chapter_list.value_or(ChapterList()),
                     job == QLatin1String("add") ? chapters : ChapterList());
        }
        // The input is read in process: MP4Box runs only to write.
        for (const QStringList &args : standin.invocations())
            QVERIFY2(!args.contains(QStringLiteral("-info")), qPrintable(args.join(QLatin1Char(' '))));
        if (kind == int(Mp4JobOutcome::Kind::Ended)) {
            QVERIFY(outcome.message);
            QCOMPARE(int(outcome.message->kind), int(Mp4JobMessage::Kind::Info));
            QCOMPARE(outcome.message->title, QStringLiteral("No Chapters"));
        }
        // The cast is sound because this job name is the one for which an ExtractChaptersJob was
        // built above. The chapters belong to the job, so they are compared before it is reset.
        if (job == QLatin1String("extract"))
            QCOMPARE(static_cast<ExtractChaptersJob &>(*described).chapters(),
                     (ChapterList{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")}}));
        // The job owns its temporary files until it is destroyed, so looking for them any earlier
        // could find files that are still rightly there.
        described.reset();
        QCOMPARE(temporaries(), QStringList()); // no temporary file outlives its job
    }

    // The hidden folder MP4Box wrote in, once the new file took the output's
    // place: gone at once, or, when the job asks so, as the job object goes.
    void emptied_folder_goes_at_once_or_with_the_job_data()
    {
        QTest::addColumn<bool>("with_job");
        QTest::newRow("at once") << false;
        QTest::newRow("with the job") << true;
    }

    void emptied_folder_goes_at_once_or_with_the_job()
    {
        QFETCH(bool, with_job);
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "Intro"}})));
        // Lists the folder anew at each call, so the same lambda serves before and after the job
        // goes. On Unix a name with a leading dot is listed only with QDir::Hidden.
        const auto hidden = [this] {
            return QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .filter(QRegularExpression(QStringLiteral("^\\.")));
        };
        // Kept on the heap so that the test can end the job's life at a chosen point and look at
        // the folder on both sides of it.
        auto job = std::make_unique<RemoveChaptersJob>(QStringLiteral("mp4box"), input);
        // Has to be set before the run, because without it the folder is removed as soon as the
        // output is in place.
        job->set_folder_goes_with_job(with_job);
        Answers answers;
        QCOMPARE(int(run(*job, answers).kind), int(Mp4JobOutcome::Kind::Done));
        QVERIFY(QFileInfo(path(QStringLiteral("movie_no_chapters.mp4"))).size() > 0);
        const QStringList left = hidden();
        if (with_job) {
            QCOMPARE(left.size(), 1);
            QVERIFY2(left[0].startsWith(QStringLiteral(".movie_no_chapters.mp4.")), qPrintable(left[0]));
            // Nothing but its lock, held while the job lives.
            QCOMPARE(QDir(media->filePath(left[0])).entryList(QDir::AllEntries | QDir::Hidden
                                                              | QDir::System | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral(".sorvane-lock")});
            // The lock file is held by the living job, so the clean-up must count this folder as
            // in use and remove nothing. The test with a killed run shows the other side: the same
            // kind of folder with a lock that nobody holds is removed.
            QCOMPARE(remove_leftovers(media->path()), 0);
        } else {
            QCOMPARE(left, QStringList());
        }
        // For the "at once" row this changes nothing on disk. For the other it must take the
        // hidden folder away and leave the finished output alone, which the size check after it
        // confirms.
        job.reset();
        QCOMPARE(hidden(), QStringList());
        QVERIFY(QFileInfo(path(QStringLiteral("movie_no_chapters.mp4"))).size() > 0);
    }

    // "No" to "File Exists": the older output keeps every byte, nothing is
    // written, and the status stays as it was.
    void declined_replace_keeps_the_older_output()
    {
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4()));
        QVERIFY(testing::write_bytes(path(QStringLiteral("movie_no_chapters.mp4")), "older"));
        // The input has to hold a chapter when the job runs. Without one the job would end with
        // "No chapters found" and the question about the older output would not come up.
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "Intro"}})));
        RemoveChaptersJob job(QStringLiteral("mp4box"), input);
        Answers answers;
        answers.replace = false;
        const Mp4JobOutcome outcome = run(job, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Ended));
        // An empty status means there is nothing new to show. With no message either, the refusal
        // passes silently, unlike the "No chapters found" ending, which brings a message box.
        QCOMPARE(outcome.status, QString());
        QVERIFY(!outcome.message);
        QCOMPARE(answers.asked, QStringList{QStringLiteral("replace movie_no_chapters.mp4")});
        QCOMPARE(testing::read_bytes(path(QStringLiteral("movie_no_chapters.mp4"))),
                 QByteArray("older"));
        QCOMPARE(standin.invocations(), QList<QStringList>()); // the input read in process
    }

    // A file that appears at the output while MP4Box writes is never
    // replaced without a question of its own; declined, it stays, and the
    // new file goes.
    void output_appearing_during_the_write_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced when agreed") << true;
        QTest::newRow("kept when declined") << false;
    }

    void output_appearing_during_the_write()
    {
        QFETCH(bool, replace);
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "Intro"}})));
        const QString output = path(QStringLiteral("movie_no_chapters.mp4"));
        standin.script_appearing_file(output);
        RemoveChaptersJob job(QStringLiteral("mp4box"), input);
        Answers answers;
        answers.replace = replace;
        const Mp4JobOutcome outcome = run(job, answers);
        // Nothing stood there at first: the one question is about the new arrival.
        QCOMPARE(answers.asked, QStringList{QStringLiteral("replace movie_no_chapters.mp4")});
        if (replace) {
            QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Done));
            QVERIFY(testing::read_bytes(output) != QByteArray("appeared"));
        } else {
            QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Ended));
            QCOMPARE(outcome.status,
                     QStringLiteral("Not saved: the file that appeared at the output was kept"));
            QCOMPARE(testing::read_bytes(output), QByteArray("appeared"));
        }
        // The whole folder is compared, hidden entries included, so a working folder or a second
        // copy of the new file under another name would show up as an extra entry in both rows.
        QCOMPARE(QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("movie.mp4"), QStringLiteral("movie_no_chapters.mp4")}));
    }

    // A read-only output folder says so once, by name; where someone can
    // choose another output ("Save As…"), the job writes there.
    void read_only_output_folder_data()
    {
        QTest::addColumn<bool>("someone_chooses");
        QTest::newRow("nobody to choose") << false;
        QTest::newRow("another folder chosen") << true;
    }

    void read_only_output_folder()
    {
        temp.reset(); // an unprivileged run makes its own
        // Permission bits do not hold back a privileged user such as root, for whom the folder
        // would stay writable and the question would not be asked.
        SORVANE_RUN_WITHOUT_PRIVILEGES();
        temp = std::make_unique<testing::PrivateTempFolder>();
        QFETCH(bool, someone_chooses);
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "Intro"}})));
        const QString other = path(QStringLiteral("other"));
        // Made while the media folder can still be written to, since it lies inside it. It keeps
        // its own permissions afterwards, so the job can save there although the parent takes no
        // new entries.
        QVERIFY(QDir().mkdir(other));
        // Stands before the change so that the permissions come back on every way out, a failed
        // check included. Otherwise cleanup() could not delete what is in the folder.
        testing::PermissionsRestorer restorer(media->path());
        // Read and execute permission let the job list the folder and open the input; without
        // write permission nothing can be created, renamed or deleted in it.
        QVERIFY(QFile::setPermissions(media->path(), QFile::ReadOwner | QFile::ExeOwner));
        RemoveChaptersJob job(QStringLiteral("mp4box"), input);
        Answers answers;
        if (someone_chooses)
            answers.other_output = QDir(other).filePath(QStringLiteral("saved as.mp4"));
        const Mp4JobOutcome outcome = run(job, answers);
        const QString text = QStringLiteral("The folder %1 is read-only: choose another output folder")
                                 .arg(QDir::toNativeSeparators(media->path()));
        // The same single question is expected in both rows. When it gets no answer, its text
        // comes back as the message of the failure, so the user reads the same reason either way.
        QCOMPARE(answers.asked, QStringList{text});
        if (someone_chooses) {
            QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Done));
            QCOMPARE(outcome.status, QStringLiteral("Success - chapters removed, created: saved as.mp4"));
            QVERIFY(QFileInfo(QDir(other).filePath(QStringLiteral("saved as.mp4"))).size() > 0);
        } else {
            QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
            QVERIFY(outcome.message);
            QCOMPARE(outcome.message->text, text);
        }
    }

    // A run killed before left its hidden folder next to the output: the
    // next write there removes it and says so.
    void leftover_of_a_killed_run_goes_before_the_write()
    {
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "Intro"}})));
        // Built like a real working folder: a dot, the output's name, another dot and a
        // random-looking ending, with the lock file inside. No process holds that lock, which is
        // what sets it apart from the folder of a running job.
        const QString leftover = path(QStringLiteral(".movie_no_chapters.mp4.k1LLed"));
        QVERIFY(QDir().mkdir(leftover));
        QVERIFY(testing::write_bytes(leftover + QStringLiteral("/.sorvane-lock"), "sorvane\n"));
        QVERIFY(testing::write_bytes(leftover + QStringLiteral("/movie_no_chapters.mp4"), "partial"));
        RemoveChaptersJob job(QStringLiteral("mp4box"), input);
        Answers answers;
        const Mp4JobOutcome outcome = run(job, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Done));
        // Only the end is compared because the note about the removed folder is appended to the
        // usual success text.
        QVERIFY2(outcome.status.endsWith(
                     QStringLiteral("(removed a temporary folder left by an earlier run)")),
                 qPrintable(outcome.status));
        QVERIFY(!QFileInfo::exists(leftover));
    }

    // An input that is not a regular file is refused before anything reads it.
    void fifo_input_is_refused_at_once()
    {
#ifndef Q_OS_UNIX
        QSKIP("FIFOs are made on POSIX systems");
#else
        Mp4BoxStandIn standin;
        // Opening a FIFO for reading normally waits until someone opens it for writing, and here
        // nobody does. A job that opened its input before checking the file type would hang
        // instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        RemoveChaptersJob job(QStringLiteral("mp4box"), input);
        Answers answers;
        const Mp4JobOutcome outcome = run(job, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
        QCOMPARE(outcome.status, QStringLiteral("Not a regular file"));
        QCOMPARE(standin.invocations().size(), 0);
#endif
    }

    // A failed write: MP4Box's message with its whole output as details, the
    // partial output and the chapter file gone.
    void failed_write_leaves_nothing()
    {
        Mp4BoxStandIn standin;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4()));
        // The scripted text carries terminal colour codes around "Error: disk full". Both the
        // message and its details must show the words with the codes taken out and the line break
        // kept.
        standin.script_failure(1, "\x1b[31mError: disk full\n\x1b[0m", true, QStringLiteral("add"));
        auto job = std::make_unique<AddChaptersJob>(
            QStringLiteral("mp4box"), input,
            ChapterList{{QStringLiteral("00:00:00.000"), QStringLiteral("A")}});
        Answers answers;
        const Mp4JobOutcome outcome = run(*job, answers);
        // The outcome is a value of its own and outlives the job, so the job can go first. Only
        // then must the chapter file be gone from the temporary folder.
        job.reset();
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
        QCOMPARE(outcome.status, QStringLiteral("Failed to add chapters"));
        QVERIFY(outcome.message);
        QCOMPARE(outcome.message->text, QStringLiteral("MP4Box failed:\nError: disk full\n"));
        QCOMPARE(outcome.message->details, QStringLiteral("Error: disk full\n"));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("movie_with_chapters.mp4"))));
        QCOMPARE(temporaries(), QStringList());
    }

    // Inputs that are no MP4 file, or are cut short, are named for what
    // they are, with MP4Box's own words under "Details"; nothing is written.
    void refused_inputs_data()
    {
        QTest::addColumn<QStringList>("ffmpeg"); // the output options; empty: the bytes below
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("cut_to");      // the part of the file kept (1: whole)
        QTest::addColumn<QString>("text");       // the start of the box's text
        QTest::addColumn<bool>("mp4box_words");
        QTest::addColumn<bool>("extract"); // the Extractor refuses it too (else only Add)
        QTest::newRow("Matroska renamed .mp4") << QStringList{"-f", "matroska"} << QByteArray() << 1.0
            << "movie.mp4 is a Matroska file, not an MP4 file." << true << true;
        QTest::newRow("MPEG-TS renamed .mp4") << QStringList{"-f", "mpegts"} << QByteArray() << 1.0
            << "movie.mp4 is an MPEG transport stream (MPEG-TS), not an MP4 file." << true << true;
        QTest::newRow("text") << QStringList() << QByteArray("Chapter one\nChapter two\n") << 1.0
            << "movie.mp4 is not a media file." << true << true;
        // With faststart the movie box lies at the front and survives the cut, so the damage shows
        // as an "mdat" box that claims more bytes than the file has. Only Add is tried on this
        // row, and no words of MP4Box are expected with its message.
        QTest::newRow("cut short, movie box first") << QStringList{"-movflags", "faststart", "-f", "mp4"}
            << QByteArray() << 0.6 << "The input file is cut short:\nmovie.mp4\n\nBox \"mdat\" at "
            << false << false;
        // Here the movie box comes at the end, where the cut falls, so there is nothing left to
        // read chapters from, and the Extractor has to refuse the file as well.
        QTest::newRow("cut short, movie box last") << QStringList{"-f", "mp4"} << QByteArray() << 0.6
            << "The input file is cut short:\nmovie.mp4\n\nIt may still be downloading" << true << true;
    }

    void refused_inputs()
    {
        QFETCH(QStringList, ffmpeg);
        QFETCH(QByteArray, bytes);
        QFETCH(double, cut_to);
        QFETCH(QString, text);
        QFETCH(bool, mp4box_words);
        QFETCH(bool, extract);
        const QString mp4box = real_mp4box();
        if (mp4box.isEmpty())
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        if (!ffmpeg.isEmpty()) {
            // The "-f" option sets the container, so ffmpeg writes Matroska or MPEG-TS into a file
            // that is still called movie.mp4. The bytes are then read back so that the cut below
            // works alike for made files and literal text.
            QVERIFY(run_tool(QStringLiteral("ffmpeg"), FFMPEG_AUDIO + ffmpeg + QStringList{input}));
            bytes = testing::read_bytes(input);
        }
        // Keeps the first part of the file: 10,000 bytes with a cut_to of 0.6 become 6,000, and
        // 1.0 keeps them all.
        QVERIFY(testing::write_bytes(input, bytes.left(qsizetype(bytes.size() * cut_to))));
        // The Extractor goes first and Add second, both on the same input. Neither may change it,
        // so it needs no rewriting between the two.
        for (const bool add : {false, true}) {
            if (!add && !extract)
                continue;
            std::unique_ptr<Mp4Job> job;
            if (add)
                job = std::make_unique<AddChaptersJob>(
                    mp4box, input, ChapterList{{QStringLiteral("00:00:00.000"), QStringLiteral("A")}});
            else
                job = std::make_unique<ExtractChaptersJob>(mp4box, input);
            Answers answers;
            const Mp4JobOutcome outcome = run(*job, answers);
            QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
            QVERIFY(outcome.message);
            QVERIFY2(outcome.message->text.startsWith(text), qPrintable(outcome.message->text));
            QVERIFY(!outcome.message->text.contains(QStringLiteral("destination")));
            // Compares two truth values: details must be there exactly when the row expects them,
            // so unexpected words of MP4Box fail the row just as missing ones do.
            QCOMPARE(!outcome.message->details.isEmpty(), mp4box_words);
            QVERIFY(answers.asked.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("movie_with_chapters.mp4"))));
    }

    // A file that looks like an MP4 file but that the reader cannot read
    // (a chapter track's sample sizes run past their box; a movie without a
    // timescale) ends every job with an error in Sorvane's words, naming the
    // file and what the reader found, MP4Box's report under "Details"; the
    // report decides nothing: no write, no track removed.
    void unread_input_is_an_error_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("spoil"); // "stsz" or "timescale"
        QTest::addColumn<QString>("reason");
        // Three jobs times two kinds of damage give six rows. addRow formats the names as printf
        // does, for example "remove, timescale 0".
        for (const char *job : {"add", "remove", "extract"}) {
            QTest::addRow("%s, sample sizes", job)
                << job << "stsz" << "Box \"stsz\" counts 1000 entries, more than it holds.";
            QTest::addRow("%s, timescale 0", job)
                << job << "timescale"
                << "Its movie header gives a timescale of 0, so no time in it can be read.";
        }
    }

    void unread_input_is_an_error()
    {
        QFETCH(QString, job);
        QFETCH(QString, spoil);
        QFETCH(QString, reason);
        Mp4BoxStandIn standin;
        QByteArray bytes = testing::make_test_mp4({{0, "List"}}, {{0, "Track A"}, {2000, "Track B"}});
        if (spoil == QLatin1String("stsz")) {
            const qsizetype stsz = bytes.lastIndexOf("stsz"); // the chapter track's
            // Counted from the type name, 12 bytes skip the type itself, version and flags, and
            // the common sample size, which leads to the number of samples. The box keeps its
            // length, so a count of 1000 runs past its end, as the expected reason says.
            qToBigEndian(quint32(1000), bytes.data() + stsz + 12);
        } else {
            // From the type name, 16 bytes skip the type, version and flags, and two 4-byte times,
            // and so reach the timescale. A header with 8-byte times would need another offset.
            qToBigEndian(quint32(0), bytes.data() + bytes.indexOf("mvhd") + 16);
        }
        QVERIFY(testing::write_bytes(input, bytes));
        std::unique_ptr<Mp4Job> described;
        if (job == QLatin1String("add"))
            described = std::make_unique<AddChaptersJob>(
                QStringLiteral("mp4box"), input, ChapterList{{QStringLiteral("00:00:01.000"), QStringLiteral("A")}});
        else if (job == QLatin1String("remove"))
            described = std::make_unique<RemoveChaptersJob>(QStringLiteral("mp4box"), input);
        else
            described = std::make_unique<ExtractChaptersJob>(QStringLiteral("mp4box"), input);
        Answers answers;
        const Mp4JobOutcome outcome = run(*described, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
        QVERIFY(outcome.message);
        QCOMPARE(outcome.message->text,
                 QStringLiteral("Sorvane cannot read this MP4 file:\nmovie.mp4\n\n") + reason);
        // MP4Box's own words, as it gave them.
        QVERIFY2(outcome.message->details.startsWith(QStringLiteral("# Movie Info - ")),
                 qPrintable(outcome.message->details));
        // One run with "-info" and no other: it supplies the report for "Details", and no writing
        // run may follow, whatever that report says about tracks.
        QCOMPARE(standin.invocations(), (QList<QStringList>{{QStringLiteral("-info"), input}}));
        QCOMPARE(answers.asked, QStringList());
        QCOMPARE(QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("movie.mp4")});
        if (job == QLatin1String("extract"))
            QCOMPARE(static_cast<ExtractChaptersJob &>(*described).chapters(), ChapterList());
    }

    // MP4Box's report decides nothing: one that claims a chapter list and a
    // chapter track (ID 3) for a file that holds neither changes no job.
    void report_claiming_chapters_changes_nothing()
    {
        Mp4BoxStandIn standin;
        standin.report_fixture(QStringLiteral(SORVANE_FIXTURES "/mp4box-reports/info_chpl_and_qt_track.stderr"));
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({}, {}, {}, 10000)));
        // Shared by the three jobs that follow. The questions add up in it, so the one check near
        // the end covers all of them.
        Answers answers;
        RemoveChaptersJob remove(QStringLiteral("mp4box"), input);
        Mp4JobOutcome outcome = run(remove, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Ended));
        QCOMPARE(outcome.status, QStringLiteral("No chapters found"));
        ExtractChaptersJob extract(QStringLiteral("mp4box"), input);
        outcome = run(extract, answers);
        QCOMPARE(outcome.status, QStringLiteral("No chapters found"));
        QCOMPARE(extract.chapters(), ChapterList());
        // "Add to MP4" asks nothing and removes no track.
        AddChaptersJob add(QStringLiteral("mp4box"), input,
                           {{QStringLiteral("00:00:01.000"), QStringLiteral("A")}});
        outcome = run(add, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Done));
        QCOMPARE(answers.asked, QStringList());
        // This counts the runs of all three jobs. The Remover and the Extractor ended without
        // starting MP4Box, so the single run must be the write of "Add to MP4".
        QCOMPARE(standin.invocations().size(), 1);
        QVERIFY(!standin.invocations()[0].contains(QStringLiteral("-info")));
        QVERIFY(!standin.invocations()[0].contains(QStringLiteral("-rem")));
        const Result<Mp4ChapterFile> written = read_mp4_chapters(path(QStringLiteral("movie_with_chapters.mp4")));
        QVERIFY(written);
        QCOMPARE(written->media_tracks().size(), 1);
        QCOMPARE(written->chapter_tracks.size(), 1);
    }

    // A fragmented movie whose chapter name is made to look like a heading
    // of MP4Box's report (a track of chapters): neither Add nor the Remover
    // writes it, and they say how to make it whole.
    void fragmented_input_is_refused()
    {
        const QString mp4box = real_mp4box();
        if (mp4box.isEmpty())
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        // These flags leave the first movie box without samples and make the offsets in each
        // fragment relative to that fragment. The user data can therefore be inserted ahead of the
        // media data without making an offset wrong.
        QVERIFY(run_tool(QStringLiteral("ffmpeg"),
                         FFMPEG_AUDIO + QStringList{"-movflags", "frag_keyframe+empty_moov+default_base_moof",
                                                    "-frag_duration", "500000", "-f", "mp4", input}));
        const QByteArray crafted = with_user_data(
            testing::read_bytes(input),
            chapter_list_of({"Intro\"\n\n# Track 1 Info - ID 1 - TimeScale 44100\nChapter Labels"}));
        QVERIFY(!crafted.isEmpty());
        QVERIFY(testing::write_bytes(input, crafted));
        const Result<Mp4ChapterFile> read = read_mp4_chapters(input);
        // Makes sure of the premise: the reader sees both the fragments and the crafted chapter
        // list. Otherwise the jobs below might fail for some other reason.
        QVERIFY(read && read->fragmented && read->chapter_list);

        RemoveChaptersJob remove(mp4box, input);
        AddChaptersJob add(mp4box, input, {{QStringLiteral("00:00:01.000"), QStringLiteral("A")}});
        // Both pointers are cast to the base type because a braced list needs elements of one
        // type. The address then tells which job is running and so which verb its message must
        // use.
        for (Mp4Job *job : {static_cast<Mp4Job *>(&remove), static_cast<Mp4Job *>(&add)}) {
            Answers answers;
            const Mp4JobOutcome outcome = run(*job, answers);
            QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
            QVERIFY(outcome.message);
            const QString verb = job == &remove ? QStringLiteral("remove chapters from")
                                                : QStringLiteral("add chapters to");
            QVERIFY2(outcome.message->text.startsWith(
                         QStringLiteral("Sorvane cannot %1 a fragmented MP4 file:\nmovie.mp4\n\n").arg(verb)),
                     qPrintable(outcome.message->text));
            QVERIFY(outcome.message->text.contains(QStringLiteral("MP4Box -add \"movie.mp4\" -new \"movie_whole.mp4\"")));
            QVERIFY(answers.asked.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("movie_no_chapters.mp4"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("movie_with_chapters.mp4"))));
        QCOMPARE(testing::read_bytes(input), crafted);
    }

    // Chapter names are data, never read from a report: an empty name and
    // one holding a line break are extracted with the others, 4 of 4.
    void extraction_reads_every_name()
    {
        const QString mp4box = real_mp4box();
        if (mp4box.isEmpty())
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        QVERIFY(run_tool(QStringLiteral("ffmpeg"), FFMPEG_AUDIO + QStringList{"-f", "mp4", input}));
        // In the file ffmpeg has just made, the movie box comes after the media data, so growing
        // it moves no sample. The four names start at 0, 1, 2 and 3 seconds.
        const QByteArray file = with_user_data(
            testing::read_bytes(input), chapter_list_of({"Intro", "", "Line\nbreak", "End \"quoted\""}));
        QVERIFY(testing::write_bytes(input, file));
        ExtractChaptersJob job(mp4box, input);
        Answers answers;
        const Mp4JobOutcome outcome = run(job, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Done));
        // A row is the time, a bar and the name, so the empty name shows as "00:00:01.000|" and
        // still takes its place. Dropping it would leave three rows.
        QCOMPARE(testing::chapter_rows(job.chapters()),
                 (QStringList{"00:00:00.000|Intro", "00:00:01.000|", "00:00:02.000|Line\nbreak",
                              "00:00:03.000|End \"quoted\""}));
    }

    // Without MP4Box, "Add to MP4" on a file with chapters says so before
    // it asks anything.
    void mp4box_is_found_before_any_question()
    {
        // The path itself is not needed here; the check stands for ffmpeg, which makes the input.
        // The job is given a program path that does not exist.
        if (real_mp4box().isEmpty())
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        QVERIFY(run_tool(QStringLiteral("ffmpeg"), FFMPEG_AUDIO + QStringList{"-f", "mp4", input}));
        QVERIFY(testing::write_bytes(input, with_user_data(testing::read_bytes(input),
                                                           chapter_list_of({"Old"}))));
        // The input already has a chapter and the new one starts at one minute in a file of three
        // seconds, so there is plenty to ask about. That asked is still empty at the end shows
        // that the missing program was noticed first.
        AddChaptersJob job(media->filePath(QStringLiteral("no-such-mp4box")), input,
                           {{QStringLiteral("00:01:00.000"), QStringLiteral("Past the end")}});
        Answers answers;
        const Mp4JobOutcome outcome = run(job, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
        QVERIFY(outcome.message);
        QVERIFY2(outcome.message->text.contains(QStringLiteral("MP4Box was not found.")),
                 qPrintable(outcome.message->text));
        QCOMPARE(answers.asked, QStringList());
    }

    // A file made to stall its reader (20,000 tracks naming 2.5 million
    // chapter tracks) is refused at once, and not handed to MP4Box either.
    void hostile_input_goes_to_no_mp4box()
    {
        Mp4BoxStandIn standin;
        // Each track names the 125 tracks with IDs 1 to 125, and 20,000 times 125 makes the 2.5
        // million references. A track takes 552 bytes here, so the file comes to about 11 MB.
        QByteArray named;
        for (quint32 i = 1; i <= 125; ++i)
            named += be32(i);
        const QByteArray tref = box("tref", box("chap", named));
        QByteArray traks;
        for (quint32 id = 1; id <= 20000; ++id)
            traks += box("trak", box("tkhd", QByteArray(12, '\0') + be32(id) + be32(0)) + tref);
        // A well-formed header of 100 bytes with a timescale of 1000 and a duration of 5000, thus
        // five seconds. The zero timescale of the earlier test must not be the reason for the
        // refusal here.
        QByteArray mvhd(4, '\0');
        mvhd += be32(0) + be32(0) + be32(1000) + be32(5000) + QByteArray(80, '\0');
        QVERIFY(testing::write_bytes(input, box("ftyp", QByteArray("isom") + be32(1) + "isom")
                                                + box("moov", box("mvhd", mvhd) + traks)));
        // Started after the file has been built and written, so the limit of one second applies to
        // the job alone.
        QElapsedTimer timer;
        timer.start();
        RemoveChaptersJob job(QStringLiteral("mp4box"), input);
        Answers answers;
        const Mp4JobOutcome outcome = run(job, answers);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
        QVERIFY(outcome.message);
        QCOMPARE(outcome.message->text,
                 QStringLiteral("Sorvane does not read this file:\nmovie.mp4\n\n"
                                "The movie holds more than 1024 tracks."));
        // Not even "-info" is run, unlike for the unreadable inputs above, whose message comes
        // with MP4Box's report.
        QCOMPARE(standin.invocations(), QList<QStringList>());
    }

    // A write that ends well but leaves a file without a movie (92 bytes of
    // brands and padding) fails the check: never "Success".
    void output_without_a_movie_fails()
    {
        if (real_mp4box().isEmpty())
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        QVERIFY(run_tool(QStringLiteral("ffmpeg"), FFMPEG_AUDIO + QStringList{"-f", "mp4", input}));
        QVERIFY(testing::write_bytes(input, with_user_data(testing::read_bytes(input),
                                                           chapter_list_of({"Intro"}))));
        // An "MP4Box" that writes 92 bytes wherever -out says, and reports nothing.
        const QString fake = media->filePath(QStringLiteral("fake-mp4box"));
        // The script walks through its arguments and keeps the one after "-out". It writes 20
        // bytes of file type box (octal 024 is 20) and 72 spaces, 92 in all, and exits with 0. The
        // exit code thus looks like success, and only reading the output back can show that there
        // is no movie in it.
        QVERIFY(testing::write_bytes(
            fake, "#!/bin/sh\nout=\nwhile [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
                  "[ -n \"$out\" ] && printf '\\000\\000\\000\\024ftypisom\\000\\000\\000\\001isom' > \"$out\" "
                  "&& head -c 72 /dev/zero | tr '\\000' ' ' >> \"$out\"\nexit 0\n"));
        // Without the owner's execute permission the script could not be started, and the job
        // would fail for that reason instead of the one tested.
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        RemoveChaptersJob job(fake, input);
        Answers answers;
        const Mp4JobOutcome outcome = run(job, answers);
        QCOMPARE(int(outcome.kind), int(Mp4JobOutcome::Kind::Failed));
        QCOMPARE(outcome.status, QStringLiteral("Failed to remove chapters"));
        QVERIFY(outcome.message);
        QVERIFY2(outcome.message->text.startsWith(QStringLiteral("The output file could not be read back")),
                 qPrintable(outcome.message->text));
        // The output has to pass the check before it may stand under its final name, so a failed
        // check leaves nothing there.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("movie_no_chapters.mp4"))));
    }

    void failure_messages_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // Stores the two enums as plain integers, the types of the columns; the test casts them
        // back. New rows should go through this lambda so that the order of the columns stays
        // right.
        const auto row = [](const char *name, FailedAction action, FailureKind kind,
                            const char *text) {
            QTest::newRow(name) << int(action) << int(kind) << QString::fromUtf8(text);
        };
        row("add, not found", FailedAction::AddChapters, FailureKind::NotFound,
            "Input file not found:\nsystem text");
        row("add, system", FailedAction::AddChapters, FailureKind::SystemError,
            "File system error (disk full?):\nsystem text");
        row("remove, system", FailedAction::RemoveChapters, FailureKind::SystemError,
            "File system error:\nsystem text");
        row("extract, other", FailedAction::ExtractChapters, FailureKind::Other,
            "Failed to extract chapters:\nsystem text");
        // Failed decoding and denied permission name the path, while the other rows carry the
        // system's own text. The path contains "{path}" on purpose: it must come out unchanged and
        // not be filled in a second time.
        row("load, decoding", FailedAction::LoadChapterFile, FailureKind::Decoding,
            "File encoding error. The file is not UTF-8 encoded:\n/x/{path}.txt");
        // The action decides the wording as much as the kind does: NotFound reads "Input file not
        // found" when adding chapters, but as a file system error when saving, where no input is
        // involved.
        row("save, not found", FailedAction::SaveChapterFile, FailureKind::NotFound,
            "File system error (disk full?):\nsystem text");
        row("overwrite, permission", FailedAction::OverwriteChapterFile,
            FailureKind::PermissionDenied, "Permission denied. Cannot write to:\n/x/{path}.txt");
        row("save extracted, not found", FailedAction::SaveExtracted, FailureKind::NotFound,
            "File system error:\nsystem text");
    }

    // One table; a path that looks like a field stays as it is.
    void failure_messages()
    {
        QFETCH(int, action);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const Failure failure{FailureKind(kind), QStringLiteral("system text")};
        QCOMPARE(failure_message(FailedAction(action), failure, QStringLiteral("/x/{path}.txt")),
                 text);
    }
};

// Sets up a QCoreApplication, so the jobs have the event loop they need but no display is
// required. The moc file is included below because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestMp4Job)
#include "test_mp4_job.moc"
