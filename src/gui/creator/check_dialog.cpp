#include "gui/creator/check_dialog.h"

#include "core/document/chapter_document.h"
#include "core/formats/compatibility_check.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace sorvane {

CheckDialog::CheckDialog(ChapterDocument *document, QWidget *parent)
    : QDialog(parent), document_(document)
{
    setObjectName(QStringLiteral("check_dialog"));
    setWindowTitle(QStringLiteral("Check the Chapter List"));
    auto *layout = new QVBoxLayout(this);
    findings_box_ = new QWidget(this);
    findings_layout_ = new QVBoxLayout(findings_box_);
    findings_layout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(findings_box_, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    fill();
    // Rebuilt whenever the list changes while the dialog is open.
    connect(document_->undo_stack(), &QUndoStack::indexChanged, this, &CheckDialog::fill);
    resize(480, 300);
}

void CheckDialog::fill()
{
    while (QLayoutItem *item = findings_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<CompatibilityFinding> findings =
        check_compatibility(document_->chapters(), std::nullopt);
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
        offered.append(finding.fix);
        auto *fix = new QPushButton(fix_label(finding.fix), findings_box_);
        fix->setObjectName(QStringLiteral("fix"));
        fix->setToolTip(QStringLiteral("Changes the list (undoable)"));
        const CompatibilityFix which = finding.fix;
        connect(fix, &QPushButton::clicked, this, [this, which] {
            document_->replace(apply_fix(which, document_->chapters(), std::nullopt), fix_label(which));
            emit fixed(fix_label(which));
        });
        findings_layout_->addWidget(fix, 0, Qt::AlignLeft);
    }
    findings_layout_->addStretch(1);
}

} // namespace sorvane
