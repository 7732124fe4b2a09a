#pragma once

#include "core/chapters/chapter.h"
#include "core/formats/compatibility_check.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace sorvane {

class ChapterDocument;

// "Check…": what YouTube and MP4 files make of a document's list, one line
// per finding, with a button per obvious fix. A fix first shows the list as
// it would become, beside the list as it is, each changed row marked; Apply
// makes it (one undo step), Cancel changes nothing. Not modal; it follows
// the list while it is open (a change of the list ends a preview).
class CheckDialog final : public QDialog {
    Q_OBJECT
public:
    CheckDialog(ChapterDocument *document, QWidget *parent);

    // Shows what fix would make of the list, for Apply or Cancel.
    void preview(CompatibilityFix fix);
    // The fix being previewed, if any.
    std::optional<CompatibilityFix> previewed() const { return previewed_; }

signals:
    // A fix was made, under its label.
    void fixed(const QString &label);

private:
    // Lists the findings of the list as it stands.
    void fill();
    void apply();
    void show_findings();

    ChapterDocument *document_;
    QStackedWidget *pages_ = nullptr;
    QWidget *findings_box_ = nullptr;
    QVBoxLayout *findings_layout_ = nullptr;
    QLabel *preview_title_ = nullptr;
    QTableWidget *preview_table_ = nullptr;
    QPushButton *apply_button_ = nullptr;
    std::optional<CompatibilityFix> previewed_;
    ChapterList fixed_list_; // the list the previewed fix makes
};

} // namespace sorvane
