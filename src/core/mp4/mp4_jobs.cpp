/*
 * Adds a chapter list to an MP4 file, removes its chapters, or reads them out, one job class for
 * each. inspect_read comes first: it stores what it learns of the input in the job's members and
 * returns an outcome to end the job, or nothing to go on. write_arguments then builds the MP4Box
 * command from those members, and check_read judges the written file. Adding needs prepare in
 * between, as the command names files that prepare puts in the private folder. Extracting builds
 * no command: inspect_read already takes the chapters.
 */
#include "core/mp4/mp4_jobs.h"

#include "core/chapters/chapter_time.h"
#include "core/files/files.h"
#include "core/mp4/chapter_track.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "core/mp4/mp4_chapter_reader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace sorvane {

namespace {

// The files of the write, in the job's private folder; MP4Box runs there and
// is given their bare names (option values that hold a path with a drive
// letter's colon would not read).
const QString TRACK_FILE = QStringLiteral("chapters.ttxt");
const QString LIST_FILE = QStringLiteral("chapters.chpl");
const QString TAGS_FILE = QStringLiteral("tags.txt");

const QString NEITHER_KIND =
    QStringLiteral("\n\nNote: Neither a chapter list nor a chapter track was found.");

Mp4JobOutcome no_chapters(const QString &input, const QString &note = QString())
{
    return {Mp4JobOutcome::Kind::Ended, QStringLiteral("No chapters found"),
            Mp4JobMessage{Mp4JobMessage::Kind::Info, QStringLiteral("No Chapters"),
                          QStringLiteral("This file does not contain any chapter information."
                                         "\n\nFile: %1")
                                  .arg(path_file_name(input))
                              + note,
                          QString()}};
}

Mp4JobOutcome done(const QString &status)
{
    return {Mp4JobOutcome::Kind::Done, status, std::nullopt};
}

Mp4JobMessage error(const QString &text)
{
    return {Mp4JobMessage::Kind::Error, QStringLiteral("Error"), text, QString()};
}

// A time that gives no milliseconds counts as 0 and so sorts among the chapters at the start.
qint64 ms_of(const Chapter &chapter)
{
    return time_to_ms(chapter.time).value_or(0);
}

QString still_present(const QString &output)
{
    return QStringLiteral("Chapters are still present in the output file:\n%1")
        .arg(path_file_name(output));
}

} // namespace

// Compares the list, the number of tracks and the track in that order and reports the first
// mismatch. A missing chapter list is compared as an empty one.
std::optional<QString> added_chapters_difference(const Mp4ChapterFile &file,
                                                 const ChapterList &chapters)
{
    if (const auto difference =
            first_chapter_difference(chapters, file.chapter_list.value_or(ChapterList())))
        return chapter_difference_text(*difference);
    // This has to come before the track is compared: first() needs a list that is not empty.
    if (file.chapter_tracks.size() != 1)
        return QStringLiteral("The output file holds %1 chapter tracks instead of one.")
            .arg(file.chapter_tracks.size());
    if (const auto difference = first_chapter_difference(chapters_in_track(chapters),
                                                         file.chapter_tracks.first().chapters))
        return chapter_difference_text(*difference, QStringLiteral("chapter track"));
    return std::nullopt;
}

// The two kinds count differently: a chapter list needs an entry, while a chapter track counts by
// being there, even with no entries.
bool holds_chapters(const Mp4ChapterFile &file)
{
    return (file.chapter_list && !file.chapter_list->isEmpty()) || !file.chapter_tracks.isEmpty();
}

// --- Add ---

AddChaptersJob::AddChaptersJob(QString mp4box, QString input, ChapterList chapters)
    : Mp4Job(std::move(mp4box), std::move(input)), chapters_(chapters_as_stored(chapters))
{
    // inspect_read cuts the list at one point and write_arguments takes the last chapter as the
    // latest, so both need time order. The stable sort leaves chapters with equal times in the
    // order they were given.
    std::stable_sort(chapters_.begin(), chapters_.end(),
                     [](const Chapter &a, const Chapter &b) { return ms_of(a) < ms_of(b); });
}

QString AddChaptersJob::inspecting_status() const
{
    return QStringLiteral("Checking file...");
}

// Asks at most two questions, about chapters already there and about chapters past the end; a no
// to either ends the job as cancelled. Dropping chapters changes chapters_ itself, so the files,
// the check and the final count use the shortened list.
std::optional<Mp4JobOutcome> AddChaptersJob::inspect_read(const Mp4ChapterFile &file,
                                                          Mp4JobQuestions &questions)
{
    input_ = InputMovie{file.duration_ms, qint64(file.timescale), file.root_iod,
                        file.compatible_brands, file.tool};
    chapter_tracks_.clear();
    for (const Mp4ChapterTrack &track : file.chapter_tracks)
        chapter_tracks_.append(QString::number(track.id));
    if (holds_chapters(file)
        && !questions.ask(QStringLiteral("Existing Chapters Found"),
                          QStringLiteral("This file contains chapter information.\n\n"
                                         "Do you want to create a new file with new chapters?")))
        return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QStringLiteral("Cancelled"), std::nullopt};

    // A chapter at or after the end would be written as an empty entry.
    if (input_.duration_ms) {
        const qint64 end = *input_.duration_ms;
        // The list is sorted, so from the first chapter found here on, the rest are past the end
        // too. With an end of 60000 ms and chapters at 0, 30000, 60000 and 75000, past points at
        // the third and kept is 2.
        const auto past = std::find_if(chapters_.cbegin(), chapters_.cend(),
                                       [end](const Chapter &c) { return ms_of(c) >= end; });
        if (past != chapters_.cend()) {
            const qsizetype kept = past - chapters_.cbegin();
            // Nothing would be left to add, so the job fails without a question. A duration of 0
            // ends here too when there are chapters, as a start of 0 is already at the end.
            if (kept == 0)
                return Mp4JobOutcome{
                    Mp4JobOutcome::Kind::Failed, failed_status(),
                    error(QStringLiteral("Every chapter starts at or after the end of the file "
                                         "(%1):\n%2")
                              .arg(ms_to_time(end), path_file_name(input())))};
            QString listed;
            for (auto it = past; it != chapters_.cend(); ++it)
                listed += QStringLiteral("\n%1 %2").arg(it->time, it->name);
            // The texts go into one arg call, which fills the places in a single pass: a chapter
            // name holding "%4" is not taken for a place to fill.
            if (!questions.ask(QStringLiteral("Chapters Past the End"),
                               QStringLiteral("%1 of the chapters start at or after the end of "
                                              "the file (%2):\n%3\n\nDrop them and add the "
                                              "other %4?")
                                   .arg(QString::number(chapters_.size() - kept), ms_to_time(end),
                                        listed, QString::number(kept))))
                return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QStringLiteral("Cancelled"),
                                        std::nullopt};
            chapters_.resize(kept);
        }
    }
    return std::nullopt;
}

QString AddChaptersJob::output_suffix() const
{
    return QStringLiteral("_with_chapters");
}

// Sets folder_, which working_directory hands out so that the bare file names in write_arguments
// are found. The first file that cannot be written ends the step with that failure.
MaybeFailure AddChaptersJob::prepare()
{
    const std::optional<QString> folder = temporary_folder();
    if (!folder)
        return Failure{FailureKind::SystemError,
                       QStringLiteral("Cannot make a temporary folder in %1")
                           .arg(QDir::toNativeSeparators(system_temporary_folder()))};
    folder_ = *folder;
    const QDir dir(folder_);
    if (MaybeFailure failure = write_new_file_exclusively(dir.filePath(TRACK_FILE), chapter_track_ttxt(chapters_)))
        return failure;
    if (MaybeFailure failure = write_new_file_exclusively(dir.filePath(LIST_FILE), chapter_list_box(chapters_)))
        return failure;
    // write_arguments makes the same test on tool, so it names the tags file just when it was
    // written here.
    if (input_.tool)
        return write_new_file_exclusively(dir.filePath(TAGS_FILE), (QStringLiteral("tool=") + *input_.tool).toUtf8());
    return std::nullopt;
}

QString AddChaptersJob::writing_status() const
{
    return QStringLiteral("Processing... Please wait");
}

QString AddChaptersJob::working_directory() const
{
    return folder_;
}

QStringList AddChaptersJob::write_arguments(const QString &output) const
{
    QStringList args{QStringLiteral("-no-check")};
    // Importing a track makes MP4Box add a root object descriptor and take a
    // movie timescale of its own: the input's stay.
    if (!input_.root_iod)
        args << QStringLiteral("-no-iod");
    if (input_.timescale)
        args << QStringLiteral("-timescale") << QString::number(*input_.timescale);
    // The track's last chapter lasts to the end of the movie; MP4Box would
    // otherwise stretch it to the longest media's end, or add an empty one.
    QString track = TRACK_FILE + QStringLiteral(":chap");
    // For a movie of 60000 ms whose last chapter starts at 45000 the value is 15000; the lower
    // bound of 1 keeps it from being zero or negative. Without a known duration there is nothing
    // to subtract from, and the option is left out.
    if (input_.duration_ms && !chapters_.isEmpty())
        track += QStringLiteral(":lastsampdur=%1")
                     .arg(std::max<qint64>(1, *input_.duration_ms - ms_of(chapters_.last())));
    args << QStringLiteral("-add") << track;
    args << QStringLiteral("-udta") << QStringLiteral("0:type=chpl:box=") + LIST_FILE;
    // The IDs are the input's, noted by inspect_read. The old tracks have to go, as the check
    // accepts exactly one chapter track.
    for (const QString &id : chapter_tracks_)
        args << QStringLiteral("-rem") << id;
    // MP4Box names itself in the "tool" tag: the input's comes back (read
    // from a file, where a value may hold any character), or none.
    args << QStringLiteral("-itags") << (input_.tool ? TAGS_FILE : QStringLiteral("tool"));
    // Importing a track may drop a compatible brand ("isom" of an audio book).
    for (const QString &brand : input_.compatible_brands)
        args << QStringLiteral("-ab") << brand;
    // The program runs in folder_, where a relative path would point to the wrong place, so both
    // are made absolute.
    args << QFileInfo(input()).absoluteFilePath() << QStringLiteral("-out")
         << QFileInfo(output).absoluteFilePath();
    return args;
}

QString AddChaptersJob::failed_status() const
{
    return QStringLiteral("Failed to add chapters");
}

std::optional<Mp4JobMessage> AddChaptersJob::check_read(const Mp4ChapterFile &written)
{
    if (const std::optional<QString> difference = added_chapters_difference(written, chapters_))
        return error(*difference);
    return std::nullopt;
}

Mp4JobOutcome AddChaptersJob::finish(const QString &output)
{
    return done(QStringLiteral("Success - %1 chapters added to %2")
                    .arg(chapters_.size())
                    .arg(path_file_name(output)));
}

// --- Remove ---

QString RemoveChaptersJob::inspecting_status() const
{
    return QStringLiteral("Checking for chapters...");
}

std::optional<Mp4JobOutcome> RemoveChaptersJob::inspect_read(const Mp4ChapterFile &file,
                                                             Mp4JobQuestions &)
{
    if (!holds_chapters(file))
        return no_chapters(input());
    chapter_tracks_.clear();
    for (const Mp4ChapterTrack &track : file.chapter_tracks)
        chapter_tracks_.append(QString::number(track.id));
    return std::nullopt;
}

QString RemoveChaptersJob::output_suffix() const
{
    return QStringLiteral("_no_chapters");
}

QString RemoveChaptersJob::writing_status() const
{
    return QStringLiteral("Removing chapters... Please wait");
}

// For chapter tracks 3 and 4 the options end in -rem 3 -rem 4. The list is dropped by its type, so
// that option is passed even when the input has just a track. The paths go in as they are, since
// this job sets no working directory of its own.
QStringList RemoveChaptersJob::write_arguments(const QString &output) const
{
    // An edited copy keeps the movie's tags: drop its chapter list and its
    // chapter tracks.
    QStringList args{QStringLiteral("-no-check"), QStringLiteral("-udta"),
                     QStringLiteral("0:type=chpl")};
    for (const QString &track_id : chapter_tracks_)
        args << QStringLiteral("-rem") << track_id;
    args << input() << QStringLiteral("-out") << output;
    return args;
}

QString RemoveChaptersJob::failed_status() const
{
    return QStringLiteral("Failed to remove chapters");
}

std::optional<Mp4JobMessage> RemoveChaptersJob::check_read(const Mp4ChapterFile &written)
{
    if (holds_chapters(written))
        return error(still_present(output_path()));
    return std::nullopt;
}

Mp4JobOutcome RemoveChaptersJob::finish(const QString &output)
{
    return done(QStringLiteral("Success - chapters removed, created: %1").arg(path_file_name(output)));
}

// --- Extract ---

QString ExtractChaptersJob::inspecting_status() const
{
    return QStringLiteral("Checking MP4 structure...");
}

// chapters_ starts empty, so the result tells whether one of the branches filled it. The track is
// compared with the form the list takes in a track, so a difference that comes from that form
// alone sets no note.
bool ExtractChaptersJob::take(const ChapterList &list, const std::optional<ChapterList> &track)
{
    if (!list.isEmpty()) {
        chapters_ = list;
        source_ = Source::List;
        if (track && *track != chapters_in_track(list))
            note_ = QStringLiteral("The chapter track differs from the chapter list; "
                                   "the chapter list was extracted");
    } else if (track && !track->isEmpty()) {
        chapters_ = *track;
        source_ = Source::Track;
    }
    return !chapters_.isEmpty();
}

std::optional<Mp4JobOutcome> ExtractChaptersJob::inspect_read(const Mp4ChapterFile &file,
                                                              Mp4JobQuestions &)
{
    const ChapterList list = file.chapter_list.value_or(ChapterList());
    // No value means no chapter track, an empty list means a track without entries. Tracks after
    // the first are not looked at.
    const std::optional<ChapterList> track =
        file.chapter_tracks.isEmpty() ? std::nullopt
                                      : std::optional<ChapterList>(file.chapter_tracks.first().chapters);
    if (!take(list, track))
        return no_chapters(input(), NEITHER_KIND);
    // A length of 0 is treated like a missing one, so duration_ms() has either no value or a
    // positive one.
    if (file.duration_ms && *file.duration_ms > 0)
        duration_ms_ = file.duration_ms;
    return std::nullopt;
}

// This job writes no MP4 file, so the path is ignored. A note from take replaces the usual status,
// which is how the user learns that list and track differ.
Mp4JobOutcome ExtractChaptersJob::finish(const QString &)
{
    return done(note_.isEmpty() ? QStringLiteral("Parsing chapters from MP4 info...") : note_);
}

} // namespace sorvane
