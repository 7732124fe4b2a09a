// "Add to MP4": writes the chapter list into a new copy of an MP4 file.

#include "common/dialogs.h"
#include "common/files.h"
#include "common/text_codec.h"
#include "creator/chapter_creator_tab.h"
#include "creator/mp4box_chapter_file.h"
#include "mp4box/chapter_info_parser.h"
#include "mp4box/mp4box_messages.h"
#include "mp4box/mp4_output.h"
#include "mp4box/mp4box_jobs.h"
#include "mp4box/mp4box_runner.h"


namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

QString failure_text(const Failure &failure)
{
    return mp4_command_failure_text(failure, QStringLiteral("File system error (disk full?):"),
                                    QStringLiteral("Failed to add chapters:"));
}

} // namespace

// Runs as a coroutine in four steps: read the input's report, write the chapters to a temporary
// file, let MP4Box make the new copy, then read that copy back and compare. Each co_await may
// return after the tab is gone, so output.stopped() is checked before anything of the tab is
// touched.
QCoro::Task<> ChapterCreatorTab::add_chapters_to_mp4()
{
    if (chapters_.isEmpty()) {
        set_status(QStringLiteral("No chapters to add"));
        co_return;
    }
    // Checked before a command is begun or a file asked for, so a list that cannot be written
    // costs the user no further steps.
    if (const QString refusal = mp4_chapter_refusal(chapters_); !refusal.isEmpty()) {
        dialogs().show_error(this, ERROR_TITLE, refusal);
        co_return;
    }
    Mp4BoxCommand command = jobs_->begin(this);
    if (!command)
        co_return; // another MP4 command runs

    // The list may change while MP4Box works: the command keeps to this one.
    const ChapterList chapters = chapters_;
    // A copy for the same reason, so all three MP4Box runs use the same program.
    const QString mp4box = mp4box_path_;

    const QString input = dialogs().open_file(this, QStringLiteral("Select input MP4 file"),
                                              MP4_FILTERS);
    if (input.isEmpty())
        co_return;

    // The tab may be gone when a run returns; the output knows it.
    Mp4Output output(this, command, [this](const QString &text) { set_status(text); },
                     failure_text);
    QString chapter_file; // empty until formed
    // Every way out from here passes through this clean-up.
    struct CleanUp {
        // A reference, not a copy: the name is still empty here and is filled in later. Declared
        // after chapter_file, this object is destroyed before it, so the name is still valid in
        // the destructor.
        const QString &path;
        ~CleanUp() { remove_file_if_exists(path); }
    } clean_up{chapter_file};

    set_status(QStringLiteral("Checking file..."));
    const Result<QString> report = co_await command.info(mp4box, input);
    if (output.stopped())
        co_return;
    if (!report)
        co_return output.fail(report.failure());

    // The question comes up only when the report shows chapters. Answering no leaves before an
    // output path is chosen, so nothing has been written.
    if (has_chapters(report.value())
        && !dialogs().ask_yes_no(this, QStringLiteral("Existing Chapters Found"),
                                 QStringLiteral("This file contains chapter information.\n\n"
                                                "Do you want to create a new file with new "
                                                "chapters?"))) {
        set_status(QStringLiteral("Cancelled"));
        co_return;
    }

    output.path = output_path_for(input, QStringLiteral("_with_chapters"));
    if (!may_replace_output(this, output.path)) {
        output.path.clear(); // not ours to delete
        co_return;
    }
    // Comes before MP4Box starts, because the run reads input while it writes output.path.
    if (const MaybeFailure failure = keep_input_apart(output.path, input))
        co_return output.fail(*failure);

    // The name is stored before the file is written, so the clean-up also covers a write that
    // fails halfway.
    chapter_file = temp_file_path(QStringLiteral("temp_chapters_"));
    if (const MaybeFailure failure = write_new_file_exclusively(
            chapter_file, format_mp4box_chapter_file(chapters, platform_line_end())))
        co_return output.fail(*failure);

    set_status(QStringLiteral("Processing... Please wait"));
    QStringList args;
    // With -out, MP4Box writes the result to another file; without it, the input itself would be
    // changed.
    args << QStringLiteral("-no-check") << QStringLiteral("-chap") << chapter_file << input
         << QStringLiteral("-out") << output.path;
    const Result<Mp4BoxRun> run = co_await command.run(mp4box, args);
    if (output.stopped())
        co_return;
    if (!run)
        co_return output.fail(run.failure());

    // run() succeeding only means that MP4Box ran; its exit status tells whether it did the work.
    // What it left behind is deleted first, and if that fails, that failure is reported in place
    // of MP4Box's own message.
    if (run->exit_status != 0) {
        if (const MaybeFailure failure = delete_file(output.path))
            co_return output.fail(*failure);
        const Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        dialogs().show_error_details(this, ERROR_TITLE, box.text, box.details);
        set_status(QStringLiteral("Failed to add chapters"));
        co_return;
    }

    // Success only for chapters that really are in the file.
    const Result<QString> written_report = co_await command.info(mp4box, output.path);
    if (output.stopped())
        co_return;
    if (!written_report)
        co_return output.fail(written_report.failure());
    // The file is compared with the chapters in their stored form, not with the list as typed, so
    // that changes made by storing do not count as differences. A result here means that the copy
    // is wrong although MP4Box reported success, so it is deleted.
    if (const auto difference = first_chapter_difference(
            chapters_as_stored(chapters), parse_chapters_from_info(written_report.value()))) {
        delete_file(output.path); // a failure here is ignored
        dialogs().show_error(this, ERROR_TITLE, chapter_difference_text(*difference));
        set_status(QStringLiteral("Failed to add chapters"));
        co_return;
    }
    // Counts the copied list, which is what was written, even if the tab's list has changed since.
    set_status(QStringLiteral("Success - %1 chapters added to %2")
                       .arg(chapters.size())
                       .arg(path_file_name(output.path)));
}

} // namespace sorvane
