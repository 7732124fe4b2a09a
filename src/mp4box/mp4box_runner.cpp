/*
 * Finds the program, runs it to its end and returns its exit status with both streams as decoded
 * text. run_mp4box_command does this and blocks the calling thread meanwhile; run_mp4box_info is
 * the same run with "-info" and joins the two streams into one report. has_chapters searches such
 * a report line by line, after strip_terminal_escapes has removed the colour codes. QtGlobal is
 * included first because the Q_OS_WIN test below depends on it.
 */
#include <QtGlobal>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h> // before the settings, which take over its CREATE_NO_WINDOW
#endif

#include "mp4box/mp4box_runner.h"

#include "common/settings.h"
#include "common/text_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>


namespace sorvane {

namespace {

Failure start_failure(int error_number, const QString &program)
{
    Failure failure = failure_from_errno(error_number);
    // The two texts go into one arg() call, which fills both places in a single pass: a "%1"
    // inside the message or the program's name is left as it is.
    failure.message = QStringLiteral("%1: '%2'").arg(failure.message, program);
    return failure;
}

// Separates a path such as "bin/MP4Box", which is checked directly, from a bare "MP4Box", which is
// searched for. Outside Windows a backslash is an ordinary character of a name.
bool has_directory_part(const QString &program)
{
#ifdef Q_OS_WIN
    return program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
#else
    return program.contains(QLatin1Char('/'));
#endif
}

// The absolute path of the program to start, or why it cannot be started.
// QProcess reports every start failure alike, so the kind is found here.
Result<QString> resolve_program(const QString &program)
{
    if (program.isEmpty())
        return start_failure(ENOENT, program);
    if (has_directory_part(program)) {
        const QFileInfo info(program);
        if (!info.exists())
            return start_failure(ENOENT, program);
        // Folders are tested separately because on Unix they usually carry the execute permission
        // as well.
        if (info.isDir() || !info.isExecutable())
            return start_failure(EACCES, program);
        // A relative path is taken from the current directory here.
        return info.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (!found.isEmpty())
        return found;
    // Something of that name on the search path that cannot be run is
    // "permission denied", as the system's own search reports it.
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    // Empty entries are skipped because QDir reads an empty path as the current directory.
    for (const QString &dir : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QFileInfo::exists(QDir(dir).filePath(program)))
            return start_failure(EACCES, program);
    }
    return start_failure(ENOENT, program);
}

QString decode_stream(const QByteArray &bytes)
{
    return normalize_line_ends(decode_utf8_lossy(bytes));
}

} // namespace

Result<Mp4BoxRun> run_mp4box_command(const QString &mp4box_path, const QStringList &args)
{
    const Result<QString> program = resolve_program(mp4box_path);
    if (!program)
        return program.failure();

    QProcess process;
    process.setProgram(program.value());
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A program that asks for input gets end of file at once instead of waiting for an answer
    // forever.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // Keeps a console window from opening for the run.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NO_WINDOW;
    });
#endif
    process.start(QIODevice::ReadOnly);
    // Catches what the checks in resolve_program cannot foresee, such as a file that the system
    // refuses to load.
    if (!process.waitForStarted(-1))
        return Failure{FailureKind::SystemError, process.errorString()};
    // QProcess goes on collecting both streams during this wait, so a long output does not block
    // the program on a full pipe.
    process.waitForFinished(-1);

    Mp4BoxRun run;
    // The exit code means nothing after a crash, so -1 takes its place; a normal exit with 1 stays
    // 1.
    run.exit_status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standard_output = decode_stream(process.readAllStandardOutput());
    run.standard_error = decode_stream(process.readAllStandardError());
    return run;
}

Result<QString> run_mp4box_info(const QString &mp4box_path, const QString &input_file)
{
    const Result<Mp4BoxRun> run =
        run_mp4box_command(mp4box_path, {QStringLiteral("-info"), input_file});
    if (!run)
        return run.failure();
    // Nothing is put between the streams: output "a" without a line end and error text "b" give
    // the line "ab".
    return run->standard_output + run->standard_error;
}

bool has_chapters(const QString &mp4_info)
{
    if (mp4_info.isEmpty())
        return false;
    // MP4Box glues colour codes to the start of the line after a warning.
    const QString report = strip_terminal_escapes(mp4_info);
    // The lines are views into report, which must therefore stay alive and unchanged during the
    // loop.
    for (const QStringView line : QStringView(report).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        // The whole line has to match: "  Chapters:  " counts, "Chapters: 3" does not.
        if (trimmed == QLatin1String("Chapters:") || trimmed == QLatin1String("Chapter Track:"))
            return true;
    }
    return false;
}

QString strip_terminal_escapes(const QString &text)
{
    if (!text.contains(QChar(0x1b)))
        return text; // shared, not copied
    // ESC [, then any digits, semicolons and question marks, then one letter: ESC [33mChapters:
    // becomes "Chapters:". A sequence cut off before its letter stays in the text.
    static const QRegularExpression escape(QStringLiteral("\\x1b\\[[0-9;?]*[A-Za-z]"));
    QString result = text;
    result.remove(escape);
    return result;
}

} // namespace sorvane
