#pragma once

#include <QDialog>

class QVBoxLayout;
class QWidget;

namespace sorvane {

class ChapterDocument;

// "Check…": what YouTube and MP4 files make of a document's list, one line
// per finding, with a button per obvious fix (each one undo step). Not
// modal; it follows the list while it is open.
class CheckDialog final : public QDialog {
    Q_OBJECT
public:
    CheckDialog(ChapterDocument *document, QWidget *parent);

signals:
    // A fix was made, under its label.
    void fixed(const QString &label);

private:
    // Lists the findings of the list as it stands.
    void fill();

    ChapterDocument *document_;
    QWidget *findings_box_ = nullptr;
    QVBoxLayout *findings_layout_ = nullptr;
};

} // namespace sorvane
