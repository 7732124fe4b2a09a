#include "standin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace sorvane::testing {

namespace {

const char *const SCRIPT_VARIABLES[] = {"MP4BOX_STANDIN_ON",     "MP4BOX_STANDIN_EXIT",
                                        "MP4BOX_STANDIN_STDOUT", "MP4BOX_STANDIN_STDERR",
                                        "MP4BOX_STANDIN_PARTIAL", "MP4BOX_STANDIN_REPORT",
                                        "MP4BOX_STANDIN_PACE",   "MP4BOX_STANDIN_HANG",
                                        "MP4BOX_STANDIN_IGNORE_TERM", "MP4BOX_STANDIN_TAMPER",
                                        "MP4BOX_STANDIN_APPEAR"};

QByteArray box(const QByteArray &type, const QByteArray &payload)
{
    const quint32 size = quint32(8 + payload.size());
    QByteArray out;
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return out + type + payload;
}

QByteArray chapter_payload(const TestChapters &chapters)
{
    QByteArray payload;
    for (const auto &[ms, name] : chapters)
        payload += QByteArray::number(ms) + '\t' + name + '\n';
    return payload;
}

} // namespace

Mp4BoxStandIn::Mp4BoxStandIn(const QString &name) : old_path_(qgetenv("PATH"))
{
    // A copy, not a link: a link is no program on every system.
#ifdef Q_OS_WIN
    program_ = dir_.filePath(name + QStringLiteral(".exe"));
#else
    program_ = dir_.filePath(name);
#endif
    QFile::copy(QStringLiteral(MP4BOX_STANDIN_BINARY), program_);
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(dir_.path()) + QDir::listSeparator())
                        + old_path_);
    qputenv("MP4BOX_STANDIN_LOG", QFile::encodeName(dir_.filePath(QStringLiteral("runs.log"))));
    qputenv("MP4BOX_STANDIN_KEEP_CHAPTERS",
            QFile::encodeName(dir_.filePath(QStringLiteral("chapters.kept"))));
    clear_script();
}

Mp4BoxStandIn::~Mp4BoxStandIn()
{
    qputenv("PATH", old_path_);
    qunsetenv("MP4BOX_STANDIN_LOG");
    qunsetenv("MP4BOX_STANDIN_KEEP_CHAPTERS");
    clear_script();
}

QString Mp4BoxStandIn::bin_dir() const
{
    return dir_.path();
}

QList<QStringList> Mp4BoxStandIn::invocations() const
{
    QList<QStringList> runs;
    QFile log(dir_.filePath(QStringLiteral("runs.log")));
    if (!log.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList args;
        for (const auto &value : QJsonDocument::fromJson(line).array())
            args << value.toString();
        runs << args;
    }
    return runs;
}

QByteArray Mp4BoxStandIn::last_chapter_file() const
{
    return read_bytes(dir_.filePath(QStringLiteral("chapters.kept")));
}

QString Mp4BoxStandIn::write_scratch(const QString &name, const QByteArray &bytes)
{
    const QString path = dir_.filePath(name);
    write_bytes(path, bytes);
    return path;
}

void Mp4BoxStandIn::script_failure(int exit_status, const QByteArray &standard_error,
                                   bool leave_partial_output, const QString &command)
{
    clear_script();
    qputenv("MP4BOX_STANDIN_EXIT", QByteArray::number(exit_status));
    qputenv("MP4BOX_STANDIN_STDERR",
            QFile::encodeName(write_scratch(QStringLiteral("stderr.bin"), standard_error)));
    if (leave_partial_output)
        qputenv("MP4BOX_STANDIN_PARTIAL", "1");
    if (!command.isEmpty())
        qputenv("MP4BOX_STANDIN_ON", command.toUtf8());
}

void Mp4BoxStandIn::script_output(const QByteArray &standard_output,
                                  const QByteArray &standard_error, int exit_status)
{
    script_failure(exit_status, standard_error);
    qputenv("MP4BOX_STANDIN_STDOUT",
            QFile::encodeName(write_scratch(QStringLiteral("stdout.bin"), standard_output)));
}

void Mp4BoxStandIn::report_fixture(const QString &path)
{
    qputenv("MP4BOX_STANDIN_REPORT", QFile::encodeName(path));
}

void Mp4BoxStandIn::script_pace(int pieces, int pause_ms, bool hang, bool ignore_terminate)
{
    qputenv("MP4BOX_STANDIN_PACE", QByteArray::number(pieces) + ':' + QByteArray::number(pause_ms));
    if (hang)
        qputenv("MP4BOX_STANDIN_HANG", "1");
    else
        qunsetenv("MP4BOX_STANDIN_HANG");
    if (ignore_terminate)
        qputenv("MP4BOX_STANDIN_IGNORE_TERM", "1");
    else
        qunsetenv("MP4BOX_STANDIN_IGNORE_TERM");
}

void Mp4BoxStandIn::script_tamper(const QString &what)
{
    qputenv("MP4BOX_STANDIN_TAMPER", what.toUtf8());
}

void Mp4BoxStandIn::script_appearing_file(const QString &path)
{
    qputenv("MP4BOX_STANDIN_APPEAR", QFile::encodeName(path));
}

void Mp4BoxStandIn::clear_script()
{
    for (const char *name : SCRIPT_VARIABLES)
        qunsetenv(name);
}

QByteArray make_test_mp4(const TestChapters &chapter_list, const TestChapters &chapter_track,
                         const TestTags &tags, std::optional<qint64> duration_ms)
{
    QByteArray file = box("ftyp", QByteArray("isom\0\0\0\x01isom", 12)) + box("moov", "movie header")
                      + box("mdat", QByteArray(64, '\x5a'));
    if (!tags.isEmpty()) {
        QByteArray payload;
        for (const auto &[key, value] : tags)
            payload += key + '\t' + value + '\n';
        file += box("tags", payload);
    }
    if (!chapter_list.isEmpty())
        file += box("chpl", chapter_payload(chapter_list));
    if (!chapter_track.isEmpty())
        file += box("chap", chapter_payload(chapter_track));
    if (duration_ms)
        file += box("dura", QByteArray::number(*duration_ms));
    return file;
}

} // namespace sorvane::testing
