/*
 * Makes a copy of an MP4 file with its chapter list and chapter tracks taken out, by running
 * MP4Box from a coroutine behind one button. remove_chapters() claims the job, asks for a file,
 * reads an information report, runs the edit with the track IDs that chapter_track_ids() found in
 * that report, then reads a second report from the copy to confirm the result. The tab may be
 * destroyed during a co_await, so output.stopped() is asked after each one before a member is
 * touched again.
 */
#include "remover/chapter_remover_tab.h"

#include "common/settings.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/files.h"
#include "mp4box/mp4box_messages.h"
#include "mp4box/mp4_output.h"
#include "mp4box/mp4box_jobs.h"
#include "mp4box/mp4box_progress.h"
#include "mp4box/mp4box_runner.h"


#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

// Handed to Mp4Output in remove_chapters(), so that the failures it reports carry this tab's own
// lead-ins.
QString failure_text(const Failure &failure)
{
    return mp4_command_failure_text(failure, QStringLiteral("File system error:"),
                                    QStringLiteral("Failed to remove chapters:"));
}

} // namespace

QStringList chapter_track_ids(const QString &mp4_info)
{
    // The captured number is the one after "ID", not the one after "Track": "# Track 2 Info - ID 5
    // - ..." gives "5", which is what -rem needs.
    static const QRegularExpression track_heading(
        QStringLiteral("^# Track [0-9]+ Info - ID ([0-9]+)\\b"));
    QStringList ids;
    QString current_track; // the ID of the track section we are in, if any
    for (const QString &line : strip_terminal_escapes(mp4_info).split(QLatin1Char('\n'))) {
        // Any heading ends the section before it. One that is not a track's leaves current_track
        // empty, so a "Chapter Labels" line below it is not credited to the previous track.
        if (line.startsWith(QLatin1Char('#'))) {
            const QRegularExpressionMatch heading = track_heading.match(line);
            current_track = heading.hasMatch() ? heading.captured(1) : QString();
            continue;
        }
        // The whole trimmed line must match, and a track with several such lines is listed once.
        if (!current_track.isEmpty() && line.trimmed() == QLatin1String("Chapter Labels")
            && !ids.contains(current_track))
            ids.append(current_track);
    }
    return ids;
}

ChapterRemoverTab::ChapterRemoverTab(QWidget *parent, Mp4BoxJobs *jobs)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH)),
      jobs_(jobs ? jobs : new Mp4BoxJobs(this))
{
    setup_ui();
}

ChapterRemoverTab::~ChapterRemoverTab()
{
    // A shared job may be running another tab's command, which must go on; the QPointer is null if
    // the job object was destroyed first.
    if (jobs_ && jobs_->owner() == this)
        jobs_->cancel();
}

void ChapterRemoverTab::setup_ui()
{
    const CommandPage page = build_mp4_command_page(
        this, jobs_, QStringLiteral("Remove Chapters from MP4"),
        QStringLiteral("Select an MP4 file to remove all chapter information.\n\n"
                       "A new file with '_no_chapters' suffix will be created.\n"
                       "The original file will remain unchanged."),
        QStringLiteral("Select MP4 File and Remove Chapters"), 20);
    status_line_ = page.status;
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(page.button, &QPushButton::clicked, this, [this] { remove_chapters(); });
}

void ChapterRemoverTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

QCoro::Task<> ChapterRemoverTab::remove_chapters()
{
    // Claimed before the file dialog opens, so the claim covers the questions to the user as well
    // as the runs.
    Mp4BoxCommand command = jobs_->begin(this);
    if (!command)
        co_return; // another MP4 command runs
    // A local copy, so that all three runs use the same program even if set_mp4box_path() is
    // called between them.
    const QString mp4box = mp4box_path_;

    const QString input = dialogs().open_file(this, QStringLiteral("Select MP4 file"), MP4_FILTERS);
    if (input.isEmpty())
        co_return;

    // The tab may be gone when a run returns; the output knows it.
    Mp4Output output(this, command, [this](const QString &text) { set_status(text); },
                     failure_text);

    set_status(QStringLiteral("Checking for chapters..."));
    const Result<QString> report = co_await command.info(mp4box, input);
    if (output.stopped())
        co_return;
    if (!report)
        co_return output.fail(report.failure());

    if (!has_chapters(report.value())) {
        dialogs().show_info(this, QStringLiteral("No Chapters"),
                            QStringLiteral("This file does not contain any chapter information."
                                           "\n\nFile: %1")
                                .arg(path_file_name(input)));
        set_status(QStringLiteral("No chapters found"));
        co_return;
    }

    // Set only now: if the first report fails or shows no chapters, output has no path yet.
    output.path = output_path_for(input, QStringLiteral("_no_chapters"));
    if (!may_replace_output(this, output.path)) {
        output.path.clear(); // not ours to delete
        co_return;
    }
    if (const MaybeFailure failure = keep_input_apart(output.path, input))
        co_return output.fail(*failure);

    set_status(QStringLiteral("Removing chapters... Please wait"));
    // An edited copy keeps the movie's tags: drop its chapter list and its
    // chapter tracks.
    QStringList args{QStringLiteral("-no-check"), QStringLiteral("-udta"),
                     QStringLiteral("0:type=chpl")};
    // The IDs come from the input's own report. With one chapter track of ID 3 this adds "-rem 3";
    // with none, only the chapter list is dropped.
    for (const QString &track_id : chapter_track_ids(report.value()))
        args << QStringLiteral("-rem") << track_id;
    args << input << QStringLiteral("-out") << output.path;
    const Result<Mp4BoxRun> run = co_await command.run(mp4box, args);
    if (output.stopped())
        co_return;
    if (!run)
        co_return output.fail(run.failure());

    // A run that ends well but leaves no output (its folder vanished, say)
    // failed all the same; the check below would find no chapters in it.
    const bool written = run->exit_status == 0 && QFileInfo::exists(output.path);
    if (!written) {
        delete_file(output.path); // a failure here is ignored
        Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        // With exit status 0 the program's error output may not explain the failure, so the
        // missing file is named.
        if (run->exit_status == 0)
            box.text += QStringLiteral("No output file was written: %1")
                            .arg(path_file_name(output.path));
        dialogs().show_error_details(this, ERROR_TITLE, box.text, box.details);
        set_status(QStringLiteral("Failed to remove chapters"));
        co_return;
    }

    // The copy must really be without chapters.
    const Result<QString> output_report = co_await command.info(mp4box, output.path);
    if (output.stopped())
        co_return;
    if (!output_report)
        co_return output.fail(output_report.failure());
    if (has_chapters(output_report.value())) {
        delete_file(output.path); // a failure here is ignored
        dialogs().show_error(this, ERROR_TITLE,
                             QStringLiteral("Chapters are still present in the output file:\n%1")
                                 .arg(path_file_name(output.path)));
        set_status(QStringLiteral("Failed to remove chapters"));
        co_return;
    }

    set_status(QStringLiteral("Success - chapters removed, created: %1")
                       .arg(path_file_name(output.path)));
}

} // namespace sorvane
