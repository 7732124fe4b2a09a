#include <QtGlobal>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "core/mp4/mp4box_runner.h"

#include "core/files/files.h"
#include "core/mp4/mp4box_locator.h"
#include "core/settings/settings.h"
#include "core/text/text_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <QCoroProcess>

#include <cerrno>
#include <chrono>
#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif


namespace sorvane {

namespace {

Failure start_failure(int error_number, const QString &program)
{
    Failure failure = failure_from_errno(error_number);
    failure.message = QStringLiteral("%1: '%2'").arg(failure.message, program);
    return failure;
}

bool has_directory_part(const QString &program)
{
#ifdef Q_OS_WIN
    return program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
#else
    return program.contains(QLatin1Char('/'));
#endif
}

} // namespace

// The absolute path of the program to start, or why it cannot be started.
// QProcess reports every start failure alike, so the kind is found here.
Result<QString> resolve_mp4box_program(const QString &given)
{
    // None given: the one chosen in the settings, else the one found now.
    QString program = given;
    if (program.isEmpty())
        program = Settings::mp4box_program();
    if (program.isEmpty())
        return locate_mp4box(default_mp4box_search());

    if (has_directory_part(program)) {
        const QFileInfo info(program);
        if (!info.exists())
            return mp4box_not_found_at(program);
        if (info.isDir() || !info.isExecutable())
            return start_failure(EACCES, program);
        return info.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (!found.isEmpty())
        return found;
    // Something of that name on the search path that cannot be run is
    // "permission denied", as the system's own search reports it.
    Mp4BoxSearch search = default_mp4box_search();
    for (const QString &dir : std::as_const(search.search_path)) {
        if (QFileInfo::exists(QDir(dir).filePath(program)))
            return start_failure(EACCES, program);
    }
    search.names = {program};
    search.folders.clear();
    return mp4box_not_found(search);
}

namespace {

QString decode_stream(const QByteArray &bytes)
{
    return normalize_line_ends(decode_utf8_lossy(bytes));
}

// Cuts standard error into pieces at carriage returns and line feeds as it
// arrives, and passes on each progress piece among them.
class ProgressPieceReader {
public:
    void feed(const QByteArray &chunk, const std::function<void(const ProgressPiece &)> &report)
    {
        pending_ += chunk;
        qsizetype begin = 0;
        for (qsizetype i = 0; i < pending_.size(); ++i) {
            if (pending_[i] == '\r' || pending_[i] == '\n') {
                take(QByteArrayView(pending_).sliced(begin, i - begin), report);
                begin = i + 1;
            }
        }
        pending_.remove(0, begin);
    }

    // The piece after the last separator, at the end of the run.
    void finish(const std::function<void(const ProgressPiece &)> &report)
    {
        take(pending_, report);
        pending_.clear();
    }

private:
    static void take(QByteArrayView piece, const std::function<void(const ProgressPiece &)> &report)
    {
        // Most pieces are report lines: only one that ends in "(NN/100)" can
        // be a progress piece, which the expression reads.
        if (!report || piece.isEmpty() || !piece.contains(QByteArrayView("/100)")))
            return;
        if (const auto progress = parse_progress_piece(QString::fromUtf8(piece)))
            report(*progress);
    }

    QByteArray pending_;
};

// How often standard error is read while MP4Box runs.
constexpr int STANDARD_ERROR_POLL_MS = 50;

// The file that a run's standard error goes to: MP4Box writes a progress
// piece for every percent of every stage, and through a pipe each piece
// would wake this thread, and MP4Box with it (for a short file that costs
// MP4Box several per cent of its time). The file is read as it grows, every
// STANDARD_ERROR_POLL_MS, and once more at the end. On Linux it lives in
// memory only (no disk, nothing left behind, whatever happens); elsewhere
// it is made anew in the system's temporary folder (only this user can
// open it) and removed after the run. When neither can be made, a pipe is
// read as before.
class StandardErrorFile {
public:
    explicit StandardErrorFile(StandardErrorRoute route)
    {
#ifdef Q_OS_LINUX
        if (route == StandardErrorRoute::Best) {
            const int fd = ::memfd_create("sorvane-mp4box-stderr", MFD_CLOEXEC);
            if (fd >= 0) {
                if (memory_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                 QFileDevice::AutoCloseHandle)) {
                    // QProcess opens it by name for MP4Box.
                    path_ = QStringLiteral("/proc/self/fd/%1").arg(fd);
                    file_ = &memory_;
                    return;
                }
                ::close(fd);
            }
        }
#endif
        if (route == StandardErrorRoute::Pipe)
            return;
        temporary_.setFileTemplate(
            QDir(system_temporary_folder()).filePath(QStringLiteral("sorvane-mp4box-XXXXXX.txt")));
        if (temporary_.open()) {
            path_ = temporary_.fileName();
            file_ = &temporary_;
        }
    }

    // Empty when no file could be made: use a pipe.
    const QString &path() const { return path_; }
    // What MP4Box wrote since the last call.
    QByteArray read_more() { return file_ ? file_->readAll() : QByteArray(); }

private:
    QString path_;
    QFile memory_;
    QTemporaryFile temporary_;
    QFileDevice *file_ = nullptr;
};

// Settings of the child that make it end with us.
void keep_child_from_outliving_us(QProcess &process)
{
#ifdef Q_OS_WIN
    // No console window for it; the job object that this process is in
    // (tie_children_to_this_process) holds it from its first instruction.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NO_WINDOW;
    });
#elif defined(Q_OS_LINUX)
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child before MP4Box starts: killed when we end. If we
        // ended already, before this took hold, the child ends here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace

QCoro::Task<Result<Mp4BoxRun>> run_mp4box_command(QString mp4box_path, QStringList args,
                                                  Mp4BoxRunHooks hooks, QString working_directory)
{
    const Result<QString> program = resolve_mp4box_program(mp4box_path);
    if (!program)
        co_return program.failure();

    // Declared before the process, so that it is removed once the process
    // has let go of it.
    StandardErrorFile error_file(hooks.standard_error);
    // Owned here, so that it lives as long as this run waits for it.
    const auto process = std::make_unique<QProcess>();
    process->setProgram(program.value());
    process->setArguments(args);
    if (!working_directory.isEmpty())
        process->setWorkingDirectory(working_directory);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    keep_child_from_outliving_us(*process);

    // Standard error as it arrives: the progress pieces are passed on.
    QByteArray standard_error;
    ProgressPieceReader reader;
    const auto take = [&](const QByteArray &chunk) {
        standard_error += chunk;
        reader.feed(chunk, hooks.progress);
    };
    QTimer poll;
    if (!error_file.path().isEmpty()) {
        process->setStandardErrorFile(error_file.path());
        poll.setInterval(STANDARD_ERROR_POLL_MS);
        QObject::connect(&poll, &QTimer::timeout, [&] { take(error_file.read_more()); });
        if (hooks.progress)
            poll.start();
    } else {
        QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(),
                         [&] { take(process->readAllStandardError()); });
    }

    const bool started =
        co_await qCoro(process.get()).start(QIODevice::ReadOnly, std::chrono::milliseconds(-1));
    if (!started && process->state() == QProcess::NotRunning
        && process->error() == QProcess::FailedToStart)
        co_return Failure{FailureKind::SystemError, process->errorString()};
    if (hooks.started)
        hooks.started(process.get());
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get()).waitForFinished(-1);

    poll.stop();
    take(error_file.path().isEmpty() ? process->readAllStandardError() : error_file.read_more());
    reader.finish(hooks.progress);

    Mp4BoxRun run;
    run.exit_status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.standard_output = decode_stream(process->readAllStandardOutput());
    run.standard_error = decode_stream(standard_error);
    co_return run;
}

bool tie_children_to_this_process()
{
#ifdef Q_OS_WIN
    // A job object that the system closes when this process ends, however it
    // ends; closing it kills every process in it. This process joins it, so
    // that each program it starts is in it from its first instruction.
    static const bool tied = [] {
        HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (job == nullptr)
            return false;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                     sizeof(limits))
            || !AssignProcessToJobObject(job, GetCurrentProcess())) {
            CloseHandle(job);
            return false;
        }
        return true; // the handle stays open until the process ends
    }();
    return tied;
#else
    return true; // each child is tied when it starts (keep_child_from_outliving_us)
#endif
}

QCoro::Task<Result<QString>> run_mp4box_info(QString mp4box_path, QString input_file,
                                             Mp4BoxRunHooks hooks)
{
    QStringList args;
    args << QStringLiteral("-info") << input_file;
    const Result<Mp4BoxRun> run =
        co_await run_mp4box_command(mp4box_path, std::move(args), std::move(hooks));
    if (!run)
        co_return run.failure();
    co_return run->standard_output + run->standard_error;
}

QString strip_terminal_escapes(const QString &text)
{
    if (!text.contains(QChar(0x1b)))
        return text; // shared, not copied
    static const QRegularExpression escape(QStringLiteral("\\x1b\\[[0-9;?]*[A-Za-z]"));
    QString result = text;
    result.remove(escape);
    return result;
}

} // namespace sorvane
