#include "core/mp4/mp4_jobs.h"

#include "core/files/files.h"
#include "core/mp4/mp4box_chapter_file.h"
#include "core/mp4/mp4box_report.h"
#include "core/text/text_codec.h"

namespace sorvane {

namespace {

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

} // namespace

// --- Add ---

AddChaptersJob::AddChaptersJob(QString mp4box, QString input, ChapterList chapters)
    : Mp4Job(std::move(mp4box), std::move(input)), chapters_(std::move(chapters))
{
}

AddChaptersJob::~AddChaptersJob()
{
    remove_file_if_exists(chapter_file_);
}

QString AddChaptersJob::inspecting_status() const
{
    return QStringLiteral("Checking file...");
}

std::optional<Mp4JobOutcome> AddChaptersJob::inspect(const QString &report,
                                                     Mp4JobQuestions &questions)
{
    if (has_chapters(report)
        && !questions.ask(QStringLiteral("Existing Chapters Found"),
                          QStringLiteral("This file contains chapter information.\n\n"
                                         "Do you want to create a new file with new chapters?")))
        return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QStringLiteral("Cancelled"),
                             std::nullopt};
    return std::nullopt;
}

QString AddChaptersJob::output_suffix() const
{
    return QStringLiteral("_with_chapters");
}

MaybeFailure AddChaptersJob::prepare()
{
    chapter_file_ = temp_file_path(QStringLiteral("temp_chapters_"));
    return write_new_file_exclusively(chapter_file_,
                                      format_mp4box_chapter_file(chapters_, platform_line_end()));
}

QString AddChaptersJob::writing_status() const
{
    return QStringLiteral("Processing... Please wait");
}

QStringList AddChaptersJob::write_arguments(const QString &output) const
{
    return {QStringLiteral("-no-check"), QStringLiteral("-chap"), chapter_file_, input(),
            QStringLiteral("-out"), output};
}

QString AddChaptersJob::failed_status() const
{
    return QStringLiteral("Failed to add chapters");
}

std::optional<Mp4JobMessage> AddChaptersJob::verify(const QString &output_report) const
{
    const auto difference = first_chapter_difference(chapters_as_stored(chapters_),
                                                     parse_chapters_from_info(output_report));
    if (!difference)
        return std::nullopt;
    return Mp4JobMessage{Mp4JobMessage::Kind::Error, QStringLiteral("Error"),
                         chapter_difference_text(*difference), QString()};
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

std::optional<Mp4JobOutcome> RemoveChaptersJob::inspect(const QString &report, Mp4JobQuestions &)
{
    if (!has_chapters(report))
        return no_chapters(input());
    chapter_tracks_ = chapter_track_ids(report);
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

std::optional<Mp4JobMessage> RemoveChaptersJob::verify(const QString &output_report) const
{
    if (!has_chapters(output_report))
        return std::nullopt;
    return Mp4JobMessage{Mp4JobMessage::Kind::Error, QStringLiteral("Error"),
                         QStringLiteral("Chapters are still present in the output file:\n%1")
                             .arg(path_file_name(output_path_for(input(), output_suffix()))),
                         QString()};
}

Mp4JobOutcome RemoveChaptersJob::finish(const QString &output)
{
    return done(QStringLiteral("Success - chapters removed, created: %1").arg(path_file_name(output)));
}

// --- Extract ---

QByteArray format_info_dump(const QString &mp4_info, const QString &line_end)
{
    QString text = QStringLiteral("=== MP4Box Info ===\n")
                   + (mp4_info.isEmpty() ? QStringLiteral("(no output)") : mp4_info);
    text.replace(QLatin1Char('\n'), line_end);
    return text.toUtf8();
}

ExtractChaptersJob::~ExtractChaptersJob()
{
    // A dump that cannot be deleted is left; it has the same name in every
    // extraction of this process and is replaced by the next one.
    if (dump_file_)
        remove_file_if_exists(*dump_file_);
}

QString ExtractChaptersJob::inspecting_status() const
{
    return QStringLiteral("Checking MP4 structure...");
}

std::optional<Mp4JobOutcome> ExtractChaptersJob::inspect(const QString &report, Mp4JobQuestions &)
{
    // The name is fixed and guessable: whatever stands there is replaced,
    // never written through.
    dump_file_ = temp_file_path(QStringLiteral("mp4info_"));
    if (const MaybeFailure failure =
            write_new_file_exclusively(*dump_file_, format_info_dump(report, platform_line_end())))
        return failure_outcome(*this, *failure);
    chapters_ = parse_chapters_from_info(report);
    if (chapters_.isEmpty()) {
        remove_file_if_exists(*dump_file_);
        return no_chapters(input(), QStringLiteral("\n\nNote: This tool extracts QuickTime "
                                                   "Chapter Track format only."));
    }
    return std::nullopt;
}

Mp4JobOutcome ExtractChaptersJob::finish(const QString &)
{
    return done(QStringLiteral("Parsing chapters from MP4 info..."));
}

} // namespace sorvane
