// The Creator's list and the world outside: pasted lists, chapters taken from
// the Extractor, and the compatibility check (the line under the list and the
// Check dialog with its fixes).

#include "gui/creator/chapter_creator_tab.h"

#include "core/formats/chapter_reading.h"
#include "core/formats/compatibility_check.h"
#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/files/files.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/creator/check_dialog.h"
#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace sorvane {

// Goes through put_into_list, as a paste does, and names the undo step itself. The status is set
// only once that call returns true, so a take that did not happen is never reported as done.
void ChapterCreatorTab::take_chapters(const ChapterList &chapters, const QString &from)
{
    if (chapters.isEmpty())
        return;
    if (!put_into_list(*document_, *this, chapters, QStringLiteral("Take Chapters"), std::nullopt))
        return;
    set_status(QStringLiteral("Took %1 chapters from %2").arg(chapters.size()).arg(from));
}

// The text is tried in two ways. If names_only accepts it, every path of that branch returns, so
// the chapter reader below sees only text that is not a plain list of names.
void ChapterCreatorTab::paste_chapters(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        set_status(QStringLiteral("Nothing to paste"));
        return;
    }
    // A plain list of names renames the chapters there are, in order.
    if (const std::optional<QStringList> names = names_only(text)) {
        const ChapterList &present = document_->chapters();
        if (present.isEmpty()) {
            set_status(QStringLiteral("Pasted %1 names without times: there are no chapters to "
                                      "name")
                           .arg(names->size()));
            return;
        }
        // Only pairs count: 5 names pasted on 3 chapters give 3, and 2 names on 3 chapters give 2.
        const qsizetype count = std::min(present.size(), names->size());
        // Checked before the question, so nobody confirms a rename that would then be refused.
        // Only the names that have a chapter are looked at: with 3 chapters, a bad fifth name does
        // not stop the paste. The slice starts at 0, so its index is also the position in the
        // pasted list.
        if (const auto refused = ChapterDocument::first_refused_name(names->mid(0, count))) {
            // Both values go in with one arg call, so a % followed by a digit in the refusal is
            // not taken for a placeholder.
            dialogs().show_error(this, QStringLiteral("Error"),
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
        if (!dialogs().ask_yes_no(this, QStringLiteral("Paste Names"), question))
            return;
        document_->rename_in_order(*names, QStringLiteral("Paste Names"));
        set_status(QStringLiteral("Renamed %1 chapters").arg(count));
        return;
    }
    ChapterFileRead read = read_chapters_from_text(text);
    if (!confirm_import(this, read))
        return;
    // Looked at only after confirm_import has let the paste go on.
    if (read.refusal) {
        dialogs().show_error(this, read.refusal->title, read.refusal->text);
        return;
    }
    // A read that is not ok but carries no refusal ends here without a message.
    if (!read.ok())
        return;
    if (!put_into_list(*document_, *this, read.chapters, QStringLiteral("Paste"), std::nullopt))
        return;
    set_status(QStringLiteral("Pasted %1 chapters - %2").arg(read.chapters.size()).arg(read.status_text()));
}

// The model and the document must exist before this runs, as their signals are connected here and
// the line is filled at the end.
void ChapterCreatorTab::setup_check(QBoxLayout *list_box)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    check_line_ = new QLabel(this);
    check_line_->setObjectName(QStringLiteral("check_line"));
    check_line_->setTextFormat(Qt::PlainText);
    check_line_->setWordWrap(true);
    check_line_->setToolTip(QStringLiteral("What YouTube and MP4 files make of the list"));
    auto *check_button = new QPushButton(QStringLiteral("Check…"), this);
    check_button->setObjectName(QStringLiteral("check_button"));
    check_button->setToolTip(
        QStringLiteral("Lists what YouTube and MP4 files make of the list, with fixes"));
    row->addWidget(check_line_, 1);
    row->addWidget(check_button);
    list_box->addLayout(row);
    connect(check_button, &QPushButton::clicked, this, [this] { open_check_dialog(); });

    // The line follows the list, a moment after its last change.
    auto *timer = new QTimer(this);
    // Each start() begins the wait again, so a burst of changes costs one check: changes at 0, 50
    // and 100 ms update the line once, at 250 ms.
    timer->setSingleShot(true);
    timer->setInterval(150);
    connect(timer, &QTimer::timeout, this, &ChapterCreatorTab::update_check_line);
    connect(model_, &QAbstractItemModel::modelReset, timer, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsInserted, timer, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsRemoved, timer, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::dataChanged, timer, qOverload<>(&QTimer::start));
    // The media length is an input of the check too, so a new medium must refresh the line even
    // when no chapter changed.
    connect(document_, &ChapterDocument::media_changed, timer, qOverload<>(&QTimer::start));
    update_check_line();
}

void ChapterCreatorTab::update_check_line()
{
    if (document_->chapters().isEmpty()) {
        check_line_->clear();
        return;
    }
    check_line_->setText(
        compatibility_summary(check_compatibility(document_->chapters(), document_->media_length_ms())));
}

QDialog *ChapterCreatorTab::open_check_dialog()
{
    // One dialog at a time: a second request brings the open one forward. As it deletes itself
    // when closed, the returned pointer is good only until then.
    if (check_dialog_) {
        check_dialog_->raise();
        return check_dialog_;
    }
    auto *dialog = new CheckDialog(document_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CheckDialog::fixed, this,
            [this](const QString &label) { set_status(QStringLiteral("Fixed: %1").arg(label)); });
    check_dialog_ = dialog;
    dialog->show();
    return dialog;
}

} // namespace sorvane
