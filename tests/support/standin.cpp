#include "standin.h"

#include "mp4_boxes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace sorvane::testing {

namespace {

// clear_script() unsets just these, so a script variable missing here would leak into the next
// script. The log and kept-chapters variables stay out because they must survive clear_script().
const char *const SCRIPT_VARIABLES[] = {"MP4BOX_STANDIN_ON",     "MP4BOX_STANDIN_EXIT",
                                        "MP4BOX_STANDIN_STDOUT", "MP4BOX_STANDIN_STDERR",
                                        "MP4BOX_STANDIN_PARTIAL", "MP4BOX_STANDIN_REPORT",
                                        "MP4BOX_STANDIN_PACE",   "MP4BOX_STANDIN_HANG",
                                        "MP4BOX_STANDIN_IGNORE_TERM", "MP4BOX_STANDIN_TAMPER",
                                        "MP4BOX_STANDIN_APPEAR"};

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
    // Drops script variables inherited from the process's environment.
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
    // One JSON array per line: ["-info","a.mp4"] becomes a run of two arguments, and the empty
    // piece after the final newline is skipped.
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
    // This also drops an earlier pace, tamper, report or appearing file, so set those after this
    // call.
    clear_script();
    qputenv("MP4BOX_STANDIN_EXIT", QByteArray::number(exit_status));
    // The variable holds a path, since an environment value cannot carry zero bytes.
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
    // Must come first: it clears the script and would take MP4BOX_STANDIN_STDOUT with it.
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
    // script_pace(5, 100) sends "5:100". The rest of the script stays, but both flags are set or
    // unset anew.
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
    // The default is 3,600,000,000 ms, which fits quint32 but not a signed 32-bit integer.
    const quint64 duration = quint64(duration_ms.value_or(qint64(1000) * 3600000));
    // The media: four sound samples of 16 bytes that last the movie's time.
    QByteArray data;
    TrackSpec sound;
    sound.movie_duration = duration;
    for (int i = 0; i < 4; ++i) {
        // The last sample takes the rounding remainder: a duration of 10 gives 2, 2, 2 and 4.
        sound.durations << quint32(i < 3 ? duration / 4 : duration - 3 * (duration / 4));
        sound.sizes << 16;
        data += QByteArray(16, char(0x21 + i));
    }
    // The chapter track's samples after them: each lasts to the next, the
    // last to the movie's end.
    TrackSpec text;
    text.id = 3;
    text.handler = "text";
    text.enabled = false;
    text.movie_duration = duration;
    const qsizetype text_at = data.size();
    for (qsizetype i = 0; i < chapter_track.size(); ++i) {
        // The first chapter's own time is ignored. With a duration of 20000, chapters at 5000 and
        // 8000 last 8000 and 12000.
        const qint64 start = i == 0 ? 0 : chapter_track[i].first;
        const qint64 end = i + 1 < chapter_track.size() ? chapter_track[i + 1].first : qint64(duration);
        // At least 1, so equal or descending times give neither a zero nor a negative number
        // wrapped to a huge one.
        text.durations << quint32(std::max<qint64>(1, end - start));
        const QByteArray sample = text_sample(chapter_track[i].second);
        text.sizes << quint32(sample.size());
        data += sample;
    }
    const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(1) + "isom");
    // mdat comes before moov, so the offsets are known before the track boxes are built. After a
    // 20-byte ftyp and the 8-byte mdat header, sound starts at 28 and text, 64 bytes later, at 92.
    const quint32 data_at = quint32(ftyp.size() + 8);
    sound.chunk_offset = data_at;
    text.chunk_offset = data_at + quint32(text_at);
    QByteArray moov;
    if (!chapter_track.isEmpty()) {
        // Set before track_box(sound) below, which writes the reference into the sound track.
        sound.tref = box("tref", box("chap", be32(text.id)));
        moov = movie_header_box(1000, duration, 4) + track_box(sound) + track_box(text);
    } else {
        moov = movie_header_box(1000, duration, 2) + track_box(sound);
    }
    QByteArray udta;
    if (!chapter_list.isEmpty())
        udta += chpl_box(chapter_list);
    if (!tags.isEmpty())
        udta += tags_meta_box(tags);
    if (!udta.isEmpty())
        moov += box("udta", udta);
    return ftyp + box("mdat", data) + box("moov", moov);
}

} // namespace sorvane::testing
