/*
 * Lists the compatibility findings for a document's chapters and offers fixes, each shown as a
 * before-and-after table before it touches the document. Two stacked pages carry the flow: fill()
 * builds the findings and their fix buttons, a button leads to preview(), and apply() or Cancel
 * leads back through show_findings(). The previewed fix and its computed list are the state that
 * preview() hands to apply(), and they last only until the findings return. A move of the undo
 * stack or a change of media also runs show_findings(), so apply() sets off that reset itself
 * while it replaces the list.
 */
#include "gui/creator/check_dialog.h"

#include "core/chapters/list_changes.h"
#include "core/document/chapter_document.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// The text for one side of a preview row. A side without a chapter, such as the right side of one
// the fix removes, gives an empty cell.
QString shown(const std::optional<Chapter> &chapter)
{
    return chapter ? chapter->time + QStringLiteral("  ") + chapter->name : QString();
}

} // namespace

// The document must not be null, since fill() reads it before the constructor returns. The order
// in which the pages are added counts: the findings are later reached as index 0 and the preview
// as index 1.
CheckDialog::CheckDialog(ChapterDocument *document, QWidget *parent)
    : QDialog(parent), document_(document)
{
    setObjectName(QStringLiteral("check_dialog"));
    setWindowTitle(QStringLiteral("Check the Chapter List"));
    auto *layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    findings_box_ = new QWidget(pages_);
    findings_layout_ = new QVBoxLayout(findings_box_);
    findings_layout_->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(findings_box_);

    auto *preview_page = new QWidget(pages_);
    preview_page->setObjectName(QStringLiteral("preview_page"));
    auto *preview_layout = new QVBoxLayout(preview_page);
    preview_layout->setContentsMargins(0, 0, 0, 0);
    preview_title_ = new QLabel(preview_page);
    preview_title_->setObjectName(QStringLiteral("preview_title"));
    preview_title_->setTextFormat(Qt::PlainText);
    preview_title_->setWordWrap(true);
    preview_layout->addWidget(preview_title_);
    preview_table_ = new QTableWidget(0, 3, preview_page);
    preview_table_->setObjectName(QStringLiteral("preview_table"));
    preview_table_->setHorizontalHeaderLabels(
        {QStringLiteral("Now"), QStringLiteral("After the fix"), QStringLiteral("Change")});
    preview_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_table_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_table_->verticalHeader()->hide();
    preview_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    preview_table_->horizontalHeader()->setStretchLastSection(true);
    preview_layout->addWidget(preview_table_, 1);
    auto *choice = new QHBoxLayout;
    choice->addStretch(1);
    apply_button_ = new QPushButton(QStringLiteral("Apply"), preview_page);
    apply_button_->setObjectName(QStringLiteral("apply_fix"));
    apply_button_->setToolTip(QStringLiteral("Changes the list as shown (undoable)"));
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), preview_page);
    cancel_button->setObjectName(QStringLiteral("cancel_fix"));
    choice->addWidget(apply_button_);
    choice->addWidget(cancel_button);
    preview_layout->addLayout(choice);
    pages_->addWidget(preview_page);
    connect(apply_button_, &QPushButton::clicked, this, &CheckDialog::apply);
    connect(cancel_button, &QPushButton::clicked, this, &CheckDialog::show_findings);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    fill();
    // Rebuilt whenever the list or its media changes while the dialog is
    // open; a preview of the list as it was is over.
    connect(document_->undo_stack(), &QUndoStack::indexChanged, this, &CheckDialog::show_findings);
    // The media length goes into both the check and the fix, so a new length can change the
    // findings and put a previewed result out of date.
    connect(document_, &ChapterDocument::media_changed, this, &CheckDialog::show_findings);
    resize(560, 340);
}

// Deletes the old widgets at once, not through the event loop, so it must not run inside the click
// of a fix button it would destroy. This holds because preview() does not call it, and Apply and
// Cancel sit on the other page.
void CheckDialog::fill()
{
    // takeAt() hands over only the layout item; its widget is still a child of the box and would
    // stay visible. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = findings_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<CompatibilityFinding> findings =
        check_compatibility(document_->chapters(), document_->media_length_ms());
    if (findings.isEmpty()) {
        auto *fine = new QLabel(QStringLiteral("YouTube and MP4 files take the list as it is."),
                                findings_box_);
        fine->setObjectName(QStringLiteral("finding"));
        findings_layout_->addWidget(fine);
    }
    QList<CompatibilityFix> offered;
    for (const CompatibilityFinding &finding : findings) {
        const QString target = finding.target == CompatibilityTarget::YouTube ? QStringLiteral("YouTube")
                               : finding.target == CompatibilityTarget::Mp4   ? QStringLiteral("MP4")
                                                                              : QStringLiteral("Media");
        // The three texts go in through one arg() call, so a percent sign with a digit in the
        // finding's text is not taken for a placeholder.
        auto *line = new QLabel(QStringLiteral("%1%2: %3")
                                    .arg(target, finding.advice ? QStringLiteral(" (advice)")
                                                                : QString(),
                                         finding.text),
                                findings_box_);
        line->setObjectName(QStringLiteral("finding"));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        findings_layout_->addWidget(line);
        // One button per fix, however many findings it mends.
        if (finding.fix == CompatibilityFix::None || offered.contains(finding.fix))
            continue;
        // Three findings that share a fix give three lines but one button, placed under the first
        // of them.
        offered.append(finding.fix);
        auto *fix = new QPushButton(fix_label(finding.fix) + QStringLiteral("…"), findings_box_);
        fix->setObjectName(QStringLiteral("fix"));
        fix->setToolTip(QStringLiteral("Shows the list as the fix would make it, to apply or cancel"));
        // Captured by value, because the list of findings is gone once fill() returns, before the
        // button can be clicked.
        const CompatibilityFix which = finding.fix;
        connect(fix, &QPushButton::clicked, this, [this, which] { preview(which); });
        findings_layout_->addWidget(fix, 0, Qt::AlignLeft);
    }
    findings_layout_->addStretch(1);
}

void CheckDialog::preview(CompatibilityFix fix)
{
    previewed_ = fix;
    // Kept so that apply() puts in the very list the table shows instead of computing it again.
    // The document is not changed here.
    fixed_list_ = apply_fix(fix, document_->chapters(), document_->media_length_ms());
    const QList<ListChangeRow> rows = list_changes(document_->chapters(), fixed_list_);
    const qsizetype changed =
        std::count_if(rows.begin(), rows.end(), [](const ListChangeRow &row) { return row.changed(); });
    preview_title_->setText(changed == 0 ? QStringLiteral("%1: the list stays as it is.").arg(fix_label(fix))
                                         : QStringLiteral("%1: the list as it would become (%2 "
                                                          "changed rows marked).")
                                               .arg(fix_label(fix))
                                               .arg(changed));
    preview_table_->setRowCount(int(rows.size()));
    bool kept_before = false; // a chapter that stays is above the row
    for (int r = 0; r < rows.size(); ++r) {
        const ListChangeRow &row = rows[r];
        QString change = describe_change(row);
        // What the merge does with a chapter it takes out.
        if (!row.after && fix == CompatibilityFix::MergeShortChapters)
            change = kept_before ? QStringLiteral("merged into the chapter before")
                                 : QStringLiteral("merged into the chapter after");
        // A row with both sides counts as kept even if the fix altered it. For a merge with rows
        // removed, kept, removed, the first reads "merged into the chapter after" and the last
        // "merged into the chapter before".
        kept_before = kept_before || (row.before && row.after);
        const QStringList cells{shown(row.before), shown(row.after), change};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, row.changed());
            if (row.changed()) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            // The table takes ownership of the item and deletes the one an earlier preview left in
            // this cell.
            preview_table_->setItem(r, c, item);
        }
    }
    // With no changed row Apply is disabled, so a fix without effect cannot add an undo step.
    apply_button_->setEnabled(changed > 0);
    pages_->setCurrentIndex(1);
    apply_button_->setDefault(true);
}

void CheckDialog::apply()
{
    if (!previewed_)
        return;
    // The label and list are copied first: replacing the list moves the undo stack, which runs
    // show_findings() and clears both members before this method is done with them.
    const QString label = fix_label(*previewed_);
    const ChapterList fixed_list = fixed_list_;
    previewed_.reset();
    // One undo step; the dialog then lists what is left to fix.
    document_->replace(fixed_list, label);
    show_findings();
    emit fixed(label);
}

// May also run while the findings are already on show, and then just rebuilds them. With
// previewed_ reset, a later apply() returns without touching the document.
void CheckDialog::show_findings()
{
    previewed_.reset();
    fixed_list_.clear();
    fill();
    pages_->setCurrentIndex(0);
}

} // namespace sorvane
