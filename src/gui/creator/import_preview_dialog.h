#pragma once

// The preview of an import: each line of a loaded or pasted text with what
// became of it, the format it was read as with a choice among the formats
// that read it, and OK/Cancel before anything changes the list.

#include "core/formats/chapter_reading.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QTableView;

namespace sorvane {

// The lines of a reading, one row each (one row per chapter for a format
// that does not say its lines: JSON).
class ImportPreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { LineColumn, TextColumn, OutcomeColumn, TimeColumn, NameColumn, ColumnCount };
    // The row's ChapterLineOutcome::Kind, as an int.
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit ImportPreviewModel(QObject *parent = nullptr);

    void set_read(const ChapterFileRead &read);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "Chapter 2", "Part of chapter 2", "Prose (skipped)", "Not read: …", "".
    static QString outcome_text(const ChapterLineOutcome &outcome);

private:
    struct Row {
        int line_number = 0; // 0: a chapter's summary, no line
        QString text;
        ChapterLineOutcome outcome;
    };
    QList<Row> rows_;
    ChapterList chapters_;
};

class ImportPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ImportPreviewDialog(QWidget *parent = nullptr);

    // What the dialog shows: a reading, or a text it reads itself.
    void set_read(const ChapterFileRead &read);
    void set_text(const QString &text);

    // The reading shown now: what OK puts into the list.
    const ChapterFileRead &read() const { return read_; }
    ImportPreviewModel *model() const { return model_; }
    QComboBox *format_box() const { return format_box_; }
    // "12 chapters, 3 lines not read".
    QString summary() const;

    // Reads the text again as format (one of those offered).
    void choose_format(ChapterFormat format);

private:
    void show_read();

    ChapterFileRead read_;
    QString ambiguity_; // the formats that read the text differently
    ImportPreviewModel *model_ = nullptr;
    QComboBox *format_box_ = nullptr;
    QLabel *note_ = nullptr;
    QLabel *summary_ = nullptr;
    QTableView *view_ = nullptr;
};

// The reading the preview shows first: read itself, or, for a text that
// several formats read differently, its reading as the first of them.
ChapterFileRead preview_reading(const ChapterFileRead &read);

// Shows the preview of read through the dialog seam when it needs one (a
// text in a format other than Sorvane's own, or one that formats read
// differently) and puts the reading accepted into read. False when the user
// cancelled. A read that needs none (Sorvane's own text, a refusal or a
// failure no other format answers) passes unchanged.
bool confirm_import(QWidget *parent, ChapterFileRead &read);

} // namespace sorvane
