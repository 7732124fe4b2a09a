/*
 * Runs the chapter extraction job on one MP4 file, shows what it found in a read-only list and
 * writes it out in the chosen chapter format. extract_chapters does one run: it takes the command,
 * gets the input, awaits the job, stores the results in the found_ members, fills the list through
 * show_found and then opens the save step. The two buttons under the list work later on those same
 * members, so a result can be saved again or handed on without another extraction. save_chapters
 * also reads found_media_length_, which therefore has to be set before the call.
 */
#include "gui/extractor/chapter_extractor_tab.h"

#include "core/formats/chapter_writing.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "core/text/text_codec.h"
#include "gui/widgets/chapter_file_filters.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/youtube_export.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace sorvane {

ChapterExtractorTab::ChapterExtractorTab(QWidget *parent, Mp4CommandLock *lock)
    : Mp4CommandTab(parent, lock,
                    {QStringLiteral("Extract Chapters from MP4"),
                     QStringLiteral("Select an MP4 file with chapters.\n"
                                    "Chapters will be extracted and saved as a text file\n"
                                    "in the format compatible with Chapter Creator."),
                     QStringLiteral("Select MP4 and Extract Chapters"), 10})
{
    connect(command_button(), &QPushButton::clicked, this, [this] { extract_chapters(); });

    // What the last extraction found, read-only, with what can be done with it.
    auto *group = command_button()->parentWidget();
    // The cast is unchecked: it relies on the base class giving the button's parent a box layout,
    // whose numbered positions the inserts below need.
    auto *inner = static_cast<QBoxLayout *>(group->layout());
    found_label_ = new QLabel(group);
    found_label_->setObjectName(QStringLiteral("found_label"));
    found_label_->setTextFormat(Qt::PlainText);
    found_view_ = new QTreeWidget(group);
    found_view_->setObjectName(QStringLiteral("found_chapters"));
    found_view_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Chapter Name")});
    found_view_->setRootIsDecorated(false);
    found_view_->setUniformRowHeights(true);
    found_view_->setColumnWidth(0, 150);
    found_view_->setSelectionMode(QAbstractItemView::NoSelection);
    found_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    save_as_button_ = new QPushButton(QStringLiteral("Save As…"), group);
    save_as_button_->setObjectName(QStringLiteral("save_found"));
    save_as_button_->setToolTip(QStringLiteral("Saves the chapters found in any chapter format"));
    to_creator_button_ = new QPushButton(QStringLiteral("Edit in Creator"), group);
    to_creator_button_->setObjectName(QStringLiteral("edit_found"));
    to_creator_button_->setToolTip(
        QStringLiteral("Puts the chapters found into the Creator's list (undoable)"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(save_as_button_);
    row->addWidget(to_creator_button_);
    // Before the stretch that ends the group.
    const int at = inner->count() - 1;
    // With four items in the layout, at is 3: the label goes to 3, the list to 4 and the button
    // row to 5, which moves the stretch to 6.
    inner->insertWidget(at, found_label_);
    inner->insertWidget(at + 1, found_view_, 1);
    inner->insertLayout(at + 2, row);
    // There is nothing to save or edit yet; show_found reveals these four once there is a result.
    for (QWidget *widget : {static_cast<QWidget *>(found_label_), static_cast<QWidget *>(found_view_),
                            static_cast<QWidget *>(save_as_button_),
                            static_cast<QWidget *>(to_creator_button_)})
        widget->hide();
    // The members are read at the click, so the button acts on the latest result.
    connect(save_as_button_, &QPushButton::clicked, this,
            [this] { save_chapters(found_, found_default_name_); });
    connect(to_creator_button_, &QPushButton::clicked, this,
            [this] { emit edit_in_creator(found_, found_input_); });
}

void ChapterExtractorTab::show_found(const ChapterList &chapters, const QString &from)
{
    found_ = chapters;
    found_view_->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(chapters.size());
    for (const Chapter &chapter : chapters)
        items.append(new QTreeWidgetItem(QStringList{chapter.time, chapter.name}));
    // The tree owns its items: clear() deleted the previous ones, and these now pass to it.
    found_view_->addTopLevelItems(items);
    // The number is filled in first and the name last, so a file name containing "%1" is not taken
    // for a placeholder.
    found_label_->setText(QStringLiteral("Found %1 chapters in %2").arg(chapters.size()).arg(from));
    for (QWidget *widget : {static_cast<QWidget *>(found_label_), static_cast<QWidget *>(found_view_),
                            static_cast<QWidget *>(save_as_button_),
                            static_cast<QWidget *>(to_creator_button_)})
        widget->show();
}

QCoro::Task<> ChapterExtractorTab::extract_chapters(std::optional<QString> dropped_input)
{
    Mp4Command command = begin_command();
    if (!command)
        co_return; // another MP4 command runs
    const QString input = dropped_input ? *dropped_input
                                        : pick_input(QStringLiteral("Select MP4 file with chapters"));
    if (input.isEmpty())
        co_return;
    // The tab may be gone when the job returns.
    const QPointer<ChapterExtractorTab> self(this);
    ExtractChaptersJob job(mp4box_path(), input);
    // The coroutine is suspended here while the event loop goes on. command lives in its frame, so
    // it is kept until the function ends, the save dialog included.
    const Mp4JobOutcome outcome = co_await run_job(job, command);
    // self comes first because no member may be touched once the tab is gone. Any outcome but Done
    // leaves the earlier result and its list as they were.
    if (self && outcome.kind == Mp4JobOutcome::Kind::Done) {
        found_default_name_ = path_stem(input) + QStringLiteral("_chapters.txt");
        found_input_ = input;
        found_media_length_ = job.duration_ms();
        show_found(job.chapters(),
                   QStringLiteral("%1's %2").arg(path_file_name(input),
                                                 job.source() == ExtractChaptersJob::Source::Track
                                                     ? QStringLiteral("chapter track")
                                                     : QStringLiteral("chapter list")));
        save_chapters(job.chapters(), found_default_name_, job.note());
    }
}

void ChapterExtractorTab::save_chapters(const ChapterList &chapters,
                                        const QString &default_filename, const QString &note)
{
    const QFileInfo suggested(default_filename);
    // The filter goes into the dialog as the preselected one and comes back as the user's choice.
    // The format is derived from it, not from the extension of the file name.
    QString filter = save_filter_of(ChapterFormat::SorvaneText);
    const QString file_path =
        dialogs().save_file(this, QString(), suggested.path(), suggested.fileName(),
                            QStringLiteral(".txt"), chapter_save_filters(), &filter);
    if (file_path.isEmpty())
        return;

    ChapterWriteOptions options;
    options.line_end = platform_line_end();
    // The last chapter ends with the file it was found in.
    options.media_length_ms = found_media_length_;
    const ChapterFormat format = format_of_save_filter(filter);
    // Answering no ends here, with nothing written and the status line unchanged.
    if (format == ChapterFormat::YouTube
        && !confirm_youtube_export(this, QStringLiteral("Save As"), chapters, QStringLiteral("Save")))
        return;
    if (const MaybeFailure failure = write_text_file_atomically(
            file_path, write_chapters_as(format, chapters, options))) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             failure_message(FailedAction::SaveExtracted, *failure, file_path));
        set_status(QStringLiteral("Error saving chapters"));
        return;
    }
    QString status = QStringLiteral("Success - extracted %1 chapters to %2")
                         .arg(chapters.size())
                         .arg(path_file_name(file_path));
    // With 12 chapters, the default format and no note, the line ends at the file name: "Success -
    // extracted 12 chapters to a.txt". Another format adds its name, and a note follows in
    // brackets.
    if (format != ChapterFormat::SorvaneText)
        status += QStringLiteral(" as %1").arg(chapter_format_info(format).name);
    if (!note.isEmpty())
        status += QStringLiteral(" (%1)").arg(note);
    set_status(status);
}

} // namespace sorvane
