#include "remover/chapter_remover_tab.h"

#include "common/settings.h"
#include "common/command_page.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/ui.h"
#include "mp4box/mp4box_messages.h"
#include "mp4box/mp4box_runner.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

QString failure_text(const Failure &failure)
{
    return mp4_command_failure_text(failure, QStringLiteral("File system error:"),
                                    QStringLiteral("Failed to remove chapters:"));
}

} // namespace

QStringList chapter_track_ids(const QString &mp4_info)
{
    static const QRegularExpression track_heading(
        QStringLiteral("^# Track [0-9]+ Info - ID ([0-9]+)\\b"));
    QStringList ids;
    QString current_track; // the ID of the track section we are in, if any
    for (const QString &line : strip_terminal_escapes(mp4_info).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#'))) {
            const QRegularExpressionMatch heading = track_heading.match(line);
            current_track = heading.hasMatch() ? heading.captured(1) : QString();
            continue;
        }
        if (!current_track.isEmpty() && line.trimmed() == QLatin1String("Chapter Labels")
            && !ids.contains(current_track))
            ids.append(current_track);
    }
    return ids;
}

ChapterRemoverTab::ChapterRemoverTab(QWidget *parent)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH))
{
    setup_ui();
}

void ChapterRemoverTab::setup_ui()
{
    const CommandPage page = build_command_page(
        this, QStringLiteral("Remove Chapters from MP4"),
        QStringLiteral("Select an MP4 file to remove all chapter information.\n\n"
                       "A new file with '_no_chapters' suffix will be created.\n"
                       "The original file will remain unchanged."),
        QStringLiteral("Select MP4 File and Remove Chapters"), 20);
    status_line_ = page.status;
    connect(page.button, &QPushButton::clicked, this, &ChapterRemoverTab::remove_chapters);
}

void ChapterRemoverTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

void ChapterRemoverTab::remove_chapters()
{
    const QString input = dialogs().open_file(this, QStringLiteral("Select MP4 file"), MP4_FILTERS);
    if (input.isEmpty())
        return;

    QString output_path; // empty until formed
    const auto handle_failure = [&](const Failure &failure) {
        if (!output_path.isEmpty())
            delete_file(output_path); // a failure here is ignored
        dialogs().show_error(this, ERROR_TITLE, failure_text(failure));
        set_status(QStringLiteral("Error"));
    };

    set_status(QStringLiteral("Checking for chapters..."));
    process_pending_events();
    const Result<QString> report = run_mp4box_info(mp4box_path_, input);
    if (!report)
        return handle_failure(report.failure());

    if (!has_chapters(report.value())) {
        dialogs().show_info(this, QStringLiteral("No Chapters"),
                            QStringLiteral("This file does not contain any chapter information."
                                           "\n\nFile: %1")
                                .arg(path_file_name(input)));
        set_status(QStringLiteral("No chapters found"));
        return;
    }

    output_path = output_path_for(input, QStringLiteral("_no_chapters"));
    if (!may_replace_output(this, output_path))
        return;
    if (const MaybeFailure failure = keep_input_apart(output_path, input))
        return handle_failure(*failure);

    set_status(QStringLiteral("Removing chapters... Please wait"));
    process_pending_events();
    // An edited copy keeps the movie's tags: drop its chapter list and its
    // chapter tracks.
    QStringList args{QStringLiteral("-no-check"), QStringLiteral("-udta"),
                     QStringLiteral("0:type=chpl")};
    for (const QString &track_id : chapter_track_ids(report.value()))
        args << QStringLiteral("-rem") << track_id;
    args << input << QStringLiteral("-out") << output_path;
    const Result<Mp4BoxRun> run = run_mp4box_command(mp4box_path_, args);
    if (!run)
        return handle_failure(run.failure());

    if (run->exit_status != 0) {
        delete_file(output_path); // a failure here is ignored
        const Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        dialogs().show_error_details(this, ERROR_TITLE, box.text, box.details);
        set_status(QStringLiteral("Failed to remove chapters"));
        return;
    }

    // The copy must really be without chapters.
    const Result<QString> output_report = run_mp4box_info(mp4box_path_, output_path);
    if (!output_report)
        return handle_failure(output_report.failure());
    if (has_chapters(output_report.value())) {
        delete_file(output_path); // a failure here is ignored
        dialogs().show_error(this, ERROR_TITLE,
                             QStringLiteral("Chapters are still present in the output file:\n%1")
                                 .arg(path_file_name(output_path)));
        set_status(QStringLiteral("Failed to remove chapters"));
        return;
    }

    set_status(QStringLiteral("Success - chapters removed, created: %1")
                       .arg(path_file_name(output_path)));
}

} // namespace sorvane
