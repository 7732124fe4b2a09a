#include "remover/chapter_remover_tab.h"

#include "app/settings.h"
#include "common/command_page.h"
#include "common/dialogs.h"
#include "common/output_file.h"
#include "common/failure.h"
#include "common/output_path.h"
#include "common/temp_file.h"
#include "common/ui.h"
#include "mp4box/mp4box_messages.h"
#include "mp4box/mp4box_runner.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWidget>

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

ChapterRemoverTab::ChapterRemoverTab(QTabWidget *parent)
    : frame(new QWidget(parent)), mp4box_path(QString::fromUtf8(MP4BOX_PATH))
{
    setup_ui();
}

void ChapterRemoverTab::setup_ui()
{
    status_var.set(QStringLiteral("Ready"));
    const CommandPage page = build_command_page(
        frame, QStringLiteral("Remove Chapters from MP4"),
        QStringLiteral("Select an MP4 file to remove all chapter information.\n\n"
                       "A new file with '_no_chapters' suffix will be created.\n"
                       "The original file will remain unchanged."),
        QStringLiteral("Select MP4 File and Remove Chapters"), 20, status_var);
    QObject::connect(page.button, &QPushButton::clicked, frame, [this] { remove_chapters(); });
}

void ChapterRemoverTab::remove_chapters()
{
    const QString input = dialogs().open_file(frame, QStringLiteral("Select MP4 file"), MP4_FILTERS);
    if (input.isEmpty())
        return;

    QString output_path; // empty until formed
    const auto handle_failure = [&](const Failure &failure) {
        if (!output_path.isEmpty())
            delete_file(output_path); // a failure here is ignored
        dialogs().show_error(frame, ERROR_TITLE, failure_text(failure));
        status_var.set(QStringLiteral("Error"));
    };

    status_var.set(QStringLiteral("Checking for chapters..."));
    process_pending_events();
    const Result<QString> report = run_mp4box_info(mp4box_path, input);
    if (!report)
        return handle_failure(report.failure());

    if (!has_chapters(report.value())) {
        dialogs().show_info(frame, QStringLiteral("No Chapters"),
                            QStringLiteral("This file does not contain any chapter information."
                                           "\n\nFile: %1")
                                .arg(path_file_name(input)));
        status_var.set(QStringLiteral("No chapters found"));
        return;
    }

    output_path = output_path_for(input, QStringLiteral("_no_chapters"));
    if (!may_replace_output(frame, output_path))
        return;
    if (const MaybeFailure failure = keep_input_apart(output_path, input))
        return handle_failure(*failure);

    status_var.set(QStringLiteral("Removing chapters... Please wait"));
    process_pending_events();
    // An edited copy keeps the movie's tags: drop its chapter list and its
    // chapter tracks.
    QStringList args{QStringLiteral("-no-check"), QStringLiteral("-udta"),
                     QStringLiteral("0:type=chpl")};
    for (const QString &track_id : chapter_track_ids(report.value()))
        args << QStringLiteral("-rem") << track_id;
    args << input << QStringLiteral("-out") << output_path;
    const Result<Mp4BoxRun> run = run_mp4box_command(mp4box_path, args);
    if (!run)
        return handle_failure(run.failure());

    if (run->exit_status != 0) {
        delete_file(output_path); // a failure here is ignored
        const Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        dialogs().show_error_details(frame, ERROR_TITLE, box.text, box.details);
        status_var.set(QStringLiteral("Failed to remove chapters"));
        return;
    }

    // The copy must really be without chapters.
    const Result<QString> output_report = run_mp4box_info(mp4box_path, output_path);
    if (!output_report)
        return handle_failure(output_report.failure());
    if (has_chapters(output_report.value())) {
        delete_file(output_path); // a failure here is ignored
        dialogs().show_error(frame, ERROR_TITLE,
                             QStringLiteral("Chapters are still present in the output file:\n%1")
                                 .arg(path_file_name(output_path)));
        status_var.set(QStringLiteral("Failed to remove chapters"));
        return;
    }

    status_var.set(QStringLiteral("Success - chapters removed, created: %1")
                       .arg(path_file_name(output_path)));
}

} // namespace sorvane
