/*
 * Brings chapters from outside into the document and reports the outcome in the status line.
 * Pasted text is first tried as a bare list of names, which renames the chapters already there.
 * Other text is read as a chapter file and goes through the import preview, then through
 * put_into_list, the same call that serves chapters handed over directly. The check dialog works
 * on the same document and reports each fix back through a signal.
 */
#include "gui/creator/creator_paste_commands.h"

#include "core/document/chapter_document.h"
#include "core/formats/chapter_reading.h"
#include "gui/creator/check_dialog.h"
#include "gui/creator/creator_context.h"
#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/dialogs.h"

namespace sorvane {

CreatorPasteCommands::CreatorPasteCommands(ChapterDocument *document, CreatorContext &context,
                                           QObject *parent)
    : QObject(parent), document_(document), context_(context)
{
}

void CreatorPasteCommands::take_chapters(const ChapterList &chapters, const QString &from)
{
    if (chapters.isEmpty())
        return;
    // A false return ends the call without a status, so the message below appears only after the
    // chapters went in.
    if (!put_into_list(*document_, context_, chapters, QStringLiteral("Take Chapters"), std::nullopt))
        return;
    context_.set_status(QStringLiteral("Took %1 chapters from %2").arg(chapters.size()).arg(from));
}

void CreatorPasteCommands::paste_chapters(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        context_.set_status(QStringLiteral("Nothing to paste"));
        return;
    }
    // A plain list of names renames the chapters there are, in order.
    if (const std::optional<QStringList> names = names_only(text)) {
        const ChapterList &present = document_->chapters();
        if (present.isEmpty()) {
            context_.set_status(QStringLiteral("Pasted %1 names without times: there are no chapters to "
                                      "name")
                           .arg(names->size()));
            return;
        }
        // The shorter side sets the count: 3 names for 5 chapters give 3, while 7 names for 5
        // chapters give 5, and names 6 and 7 are then not checked for refusal.
        const qsizetype count = std::min(present.size(), names->size());
        if (const auto refused = ChapterDocument::first_refused_name(names->mid(0, count))) {
            dialogs().show_error(context_.dialog_parent(), QStringLiteral("Error"),
                                 QStringLiteral("Pasted name %1: %2.\n\nNo chapter was renamed.")
                                     .arg(QString::number(refused->index + 1), refused->refusal));
            return;
        }
        QString question = QStringLiteral("Rename the first %1 chapters with the pasted names, in "
                                          "order?")
                               .arg(count);
        if (names->size() != present.size())
            question += QStringLiteral("\n\n%1 names were pasted for %2 chapters.")
                            .arg(names->size())
                            .arg(present.size());
        if (!dialogs().ask_yes_no(context_.dialog_parent(), QStringLiteral("Paste Names"), question))
            return;
        document_->rename_in_order(*names, QStringLiteral("Paste Names"));
        context_.set_status(QStringLiteral("Renamed %1 chapters").arg(count));
        return;
    }
    ChapterFileRead read = read_chapters_from_text(text);
    // A refusal that needs no preview comes back from here as true and unchanged, so it must be
    // looked at after this call. An ambiguous text also arrives refused, and testing for that
    // first would show an error in place of the preview.
    if (!confirm_import(context_.dialog_parent(), read))
        return;
    if (read.refusal) {
        dialogs().show_error(context_.dialog_parent(), read.refusal->title, read.refusal->text);
        return;
    }
    if (!read.ok())
        return;
    if (!put_into_list(*document_, context_, read.chapters, QStringLiteral("Paste"), std::nullopt))
        return;
    context_.set_status(QStringLiteral("Pasted %1 chapters - %2").arg(read.chapters.size()).arg(read.status_text()));
}

QDialog *CreatorPasteCommands::open_check_dialog()
{
    // The dialog deletes itself on close and check_dialog_ is a QPointer, so the pointer becomes
    // null with that deletion and a later call makes a new dialog.
    if (check_dialog_) {
        check_dialog_->raise();
        return check_dialog_;
    }
    auto *dialog = new CheckDialog(document_, context_.dialog_parent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CheckDialog::fixed, this,
            [this](const QString &label) { context_.set_status(QStringLiteral("Fixed: %1").arg(label)); });
    check_dialog_ = dialog;
    dialog->show();
    return dialog;
}

} // namespace sorvane
