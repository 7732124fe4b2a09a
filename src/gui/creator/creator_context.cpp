/*
 * Brings outside data into the document and tells the user what came of it. A new list first
 * passes a check of its names, then replaces or joins the list already there; false comes back
 * when a name is refused or the user cancels, with the document untouched either way. A media file
 * is set on the document first, and its length and the chapters past its end are then asked back
 * from the document for the status line.
 */
#include "gui/creator/creator_context.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/files/files.h"
#include "gui/widgets/dialogs.h"

namespace sorvane {

bool put_into_list(ChapterDocument &document, CreatorContext &context,
                   const ChapterList &entries, const QString &step_name,
                   const std::optional<QString> &file, const ChapterSource &source)
{
    // A name longer than an MP4 file holds is refused here, at entry, for
    // every way in (load, paste, the Extractor), not later at "Add to MP4".
    QStringList names;
    for (const Chapter &entry : entries)
        names.append(entry.name);
    if (const auto refused = ChapterDocument::first_refused_name(names)) {
        // The index counts from 0 and names runs parallel to entries, so it finds the time as
        // well; the message adds one, so index 4 reads "Chapter 5".
        const qsizetype i = refused->index;
        const QString &name = names[i];
        // The name itself shortened in the middle: a box as wide as the screen says less.
        const QString shown = name.size() > 60
                                  ? name.left(30) + QStringLiteral("\u2026") + name.right(20)
                                  : name;
        // All four values go in through one arg call, so a chapter name that itself contains "%4"
        // is shown as it is.
        dialogs().show_error(context.dialog_parent(), QStringLiteral("Error"),
                             QStringLiteral("Chapter %1 at %2 (\"%3\"): %4.\n\nNothing was "
                                            "put into the list.")
                                 .arg(QString::number(i + 1), entries[i].time, shown,
                                      refused->refusal));
        return false;
    }
    const ChapterList &present = document.chapters();
    if (present.isEmpty()) {
        document.replace(entries, step_name, std::optional<std::optional<QString>>(file), source);
    } else {
        const YesNoCancel answer = dialogs().ask_yes_no_cancel(
            context.dialog_parent(), QStringLiteral("Chapters Exist"),
            QStringLiteral("Current list has %1 chapters.\n\n"
                           "Yes: Replace with new chapters\n"
                           "No: Append new chapters\n"
                           "Cancel: Don't load")
                .arg(present.size()));
        switch (answer) {
        case YesNoCancel::Cancel:
            return false;
        case YesNoCancel::Yes:
            document.replace(entries, step_name, std::optional<std::optional<QString>>(file),
                             source);
            break;
        case YesNoCancel::No:
            // Returns before mark_saved: the list now also holds the earlier chapters, so it is
            // not the content of the file just read.
            document.append(entries, QStringLiteral("Append"));
            return true;
        }
    }
    // A list read from a file is that file's content: nothing unsaved.
    if (file)
        document.mark_saved(*file, source, entries);
    return true;
}

void put_media_file(ChapterDocument &document, CreatorContext &context, const QString &path)
{
    document.set_media_file(path);
    const std::optional<qint64> length = document.media_length_ms();
    // Without a length there is no end to count chapters against, so the status stops here.
    if (!length) {
        context.set_status(QStringLiteral("Media: %1 - its length could not be read")
                               .arg(path_file_name(path)));
        return;
    }
    QString status = QStringLiteral("Media: %1 (%2)").arg(path_file_name(path), ms_to_time(*length));
    if (const qsizetype past = document.rows_past_end().size(); past > 0)
        status += QStringLiteral(" - %1 chapters start at or after its end").arg(past);
    context.set_status(status);
}

} // namespace sorvane
