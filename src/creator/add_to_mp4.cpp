// "Add to MP4": writes the chapter list into a new copy of an MP4 file.

#include "common/dialogs.h"
#include "common/files.h"
#include "common/text_codec.h"
#include "common/ui.h"
#include "creator/chapter_creator_tab.h"
#include "creator/mp4box_chapter_file.h"
#include "mp4box/chapter_info_parser.h"
#include "mp4box/mp4box_messages.h"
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

void ChapterCreatorTab::add_chapters_to_mp4()
{
    if (chapters_.isEmpty()) {
        set_status(QStringLiteral("No chapters to add"));
        return;
    }
    if (const QString refusal = mp4_chapter_refusal(chapters_); !refusal.isEmpty()) {
        dialogs().show_error(this, ERROR_TITLE, refusal);
        return;
    }

    const QString input = dialogs().open_file(this, QStringLiteral("Select input MP4 file"),
                                              MP4_FILTERS);
    if (input.isEmpty())
        return;

    QString output_path;  // empty until formed
    QString chapter_file; // empty until formed
    // Every way out from here passes through this clean-up.
    struct CleanUp {
        const QString &path;
        ~CleanUp() { remove_file_if_exists(path); }
    } clean_up{chapter_file};

    const auto handle_failure = [&](const Failure &failure) {
        if (!output_path.isEmpty())
            delete_file(output_path); // a failure here is ignored
        dialogs().show_error(this, ERROR_TITLE, failure_text(failure));
        set_status(QStringLiteral("Error"));
    };

    set_status(QStringLiteral("Checking file..."));
    process_pending_events();
    const Result<QString> report = run_mp4box_info(mp4box_path_, input);
    if (!report)
        return handle_failure(report.failure());

    if (has_chapters(report.value())
        && !dialogs().ask_yes_no(this, QStringLiteral("Existing Chapters Found"),
                                 QStringLiteral("This file contains chapter information.\n\n"
                                                "Do you want to create a new file with new "
                                                "chapters?"))) {
        set_status(QStringLiteral("Cancelled"));
        return;
    }

    output_path = output_path_for(input, QStringLiteral("_with_chapters"));
    if (!may_replace_output(this, output_path))
        return;
    if (const MaybeFailure failure = keep_input_apart(output_path, input))
        return handle_failure(*failure);

    chapter_file = temp_file_path(QStringLiteral("temp_chapters_"));
    if (const MaybeFailure failure = write_new_file_exclusively(
            chapter_file, format_mp4box_chapter_file(chapters_, platform_line_end())))
        return handle_failure(*failure);

    set_status(QStringLiteral("Processing... Please wait"));
    process_pending_events();
    const Result<Mp4BoxRun> run = run_mp4box_command(
        mp4box_path_, {QStringLiteral("-no-check"), QStringLiteral("-chap"), chapter_file, input,
                      QStringLiteral("-out"), output_path});
    if (!run)
        return handle_failure(run.failure());

    if (run->exit_status != 0) {
        if (const MaybeFailure failure = delete_file(output_path))
            return handle_failure(*failure);
        const Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        dialogs().show_error_details(this, ERROR_TITLE, box.text, box.details);
        set_status(QStringLiteral("Failed to add chapters"));
        return;
    }

    // Success only for chapters that really are in the file.
    const Result<QString> written_report = run_mp4box_info(mp4box_path_, output_path);
    if (!written_report)
        return handle_failure(written_report.failure());
    if (const auto difference = first_chapter_difference(
            chapters_as_stored(chapters_), parse_chapters_from_info(written_report.value()))) {
        delete_file(output_path); // a failure here is ignored
        dialogs().show_error(this, ERROR_TITLE, chapter_difference_text(*difference));
        set_status(QStringLiteral("Failed to add chapters"));
        return;
    }
    set_status(QStringLiteral("Success - %1 chapters added to %2")
                       .arg(chapters_.size())
                       .arg(path_file_name(output_path)));
}

} // namespace sorvane
