/*
 * Warns before chapters are written as a YouTube description. The export is prepared in advance to
 * learn what it would change and what would keep the chapters from showing; the notes made from
 * that lead into a single yes/no question.
 */
#include "gui/widgets/youtube_export.h"

#include "core/chapters/chapter_tools.h"
#include "core/formats/youtube_format.h"
#include "gui/widgets/dialogs.h"

#include <QStringList>

namespace sorvane {

namespace {

QString bullets(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += QStringLiteral("\n• ") + line;
    return text;
}

} // namespace

QString youtube_export_notes(const ChapterList &chapters)
{
    // Hidden chapters go first, so they cause neither changes nor problems.
    const YouTubeExport prepared = prepare_youtube_export(without_hidden(chapters).chapters);
    QStringList paragraphs;
    if (!prepared.changes.isEmpty())
        paragraphs.append(QStringLiteral("As a YouTube description, the list changes:")
                          + bullets(prepared.changes));
    if (!prepared.problems.isEmpty())
        paragraphs.append(QStringLiteral("YouTube will not show these chapters:")
                          + bullets(prepared.problems));
    return paragraphs.join(QStringLiteral("\n\n"));
}

bool confirm_youtube_export(QWidget *parent, const QString &title, const ChapterList &chapters,
                            const QString &verb, const QString &more)
{
    const QString notes = youtube_export_notes(chapters);
    // With no notes, only the caller's own question can be left; without that either, the answer
    // is yes and no dialog opens.
    if (notes.isEmpty())
        return more.isEmpty() || dialogs().ask_yes_no(parent, title, more);
    const bool problems = !prepare_youtube_export(without_hidden(chapters).chapters).problems.isEmpty();
    // The caller's question takes precedence. Otherwise "Save" gives "Save it anyway?" when there
    // are problems and "Save it so?" when there are only changes.
    const QString question = !more.isEmpty() ? more
                             : problems      ? QStringLiteral("%1 it anyway?").arg(verb)
                                             : QStringLiteral("%1 it so?").arg(verb);
    return dialogs().ask_yes_no(parent, title, notes + QStringLiteral("\n\n") + question);
}

} // namespace sorvane
