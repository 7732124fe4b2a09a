/*
 * Shows what a reading made of a text before it reaches the list, and lets the user have it read
 * as another format. confirm_import decides whether a preview is needed. The dialog keeps the
 * current reading in read_, and both a new reading and a change of format end in show_read, which
 * refreshes the box, table, notes and summary from it. The model joins the text's lines with the
 * reader's outcomes by line number, and keeps its own copy of the chapters for the time and name
 * columns.
 */
#include "gui/creator/import_preview_dialog.h"

#include "core/formats/format_text.h"
#include "gui/widgets/dialogs.h"

#include <QBrush>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

using Kind = ChapterLineOutcome::Kind;

ImportPreviewModel::ImportPreviewModel(QObject *parent) : QAbstractTableModel(parent) {}

// Rebuilds the rows inside a model reset, so views drop their old indexes. Rows come from the text
// and outcomes are laid over them afterwards, so a line that the reader did not report still has
// its row.
void ImportPreviewModel::set_read(const ChapterFileRead &read)
{
    beginResetModel();
    rows_.clear();
    chapters_ = read.chapters;
    if (read.lines.isEmpty()) {
        // The reader says no lines: one row per chapter.
        for (qsizetype i = 0; i < chapters_.size(); ++i)
            rows_.append(Row{0, QString(), ChapterLineOutcome{0, Kind::Chapter, i, QString()}});
    } else {
        const QStringView text = format_text::without_bom(read.text);
        format_text::for_each_line(text, [&](int number, QStringView line) {
            // Each line starts as Structure with no chapter, which shows an empty outcome, until
            // the reader's outcome replaces it. A line for which the reader supplies its own shown
            // text uses that in place of the raw line.
            rows_.append(Row{number, read.shown_lines.value(number, line.toString()),
                             ChapterLineOutcome{number, Kind::Structure, -1, QString()}});
            return true;
        });
        // The line after a last line break is none.
        if (rows_.size() > 1 && rows_.last().text.isEmpty()
            && (text.endsWith(u'\n') || text.endsWith(u'\r')))
            rows_.removeLast();
        for (const ChapterLineOutcome &outcome : read.lines)
            if (outcome.line_number >= 1 && outcome.line_number <= rows_.size())
                rows_[outcome.line_number - 1].outcome = outcome;
    }
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: Qt asks with a valid parent for the children of a cell, and there are
    // none.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ImportPreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ImportPreviewModel::outcome_text(const ChapterLineOutcome &outcome)
{
    switch (outcome.kind) {
    case Kind::Chapter:
        // Chapters are counted from 0 in the outcome and from 1 on screen, so index 1 reads
        // "Chapter 2".
        return QStringLiteral("Chapter %1").arg(outcome.chapter + 1);
    case Kind::Part:
        return QStringLiteral("Part of chapter %1").arg(outcome.chapter + 1);
    case Kind::Prose:
        return QStringLiteral("Prose (skipped)");
    case Kind::NotRead:
        return outcome.why.isEmpty() ? QStringLiteral("Not read")
                                     : QStringLiteral("Not read: %1").arg(outcome.why);
    case Kind::Structure:
        break;
    }
    return QString();
}

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const Row &row = rows_[index.row()];
    const ChapterLineOutcome &outcome = row.outcome;
    // Guards the lookups in chapters_ below. Only the line that is the chapter itself passes, so a
    // "Part of chapter" row leaves its time and name empty and each chapter's values show once.
    const bool is_chapter = outcome.kind == Kind::Chapter && outcome.chapter >= 0
                            && outcome.chapter < chapters_.size();
    if (role == KindRole)
        return int(outcome.kind);
    if (role == Qt::ForegroundRole) {
        if (outcome.kind == Kind::NotRead)
            return QBrush(Qt::darkRed);
        if (outcome.kind == Kind::Prose || outcome.kind == Kind::Structure)
            return QPalette().brush(QPalette::Disabled, QPalette::Text);
        // An invalid QVariant leaves the colour to the view, so chapter lines and their parts keep
        // the normal text colour.
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case LineColumn:
        // Number 0 marks a row made from a chapter without a source line; its cell stays empty
        // instead of showing 0.
        return row.line_number > 0 ? QVariant(row.line_number) : QVariant();
    case TextColumn:
        return row.text;
    case OutcomeColumn:
        return outcome_text(outcome);
    case TimeColumn:
        return is_chapter ? chapters_[outcome.chapter].time : QString();
    case NameColumn:
        // A table row is one line high, so a name with line breaks is folded for display; the
        // chapter's own name is not changed.
        return is_chapter ? format_text::on_one_line(chapters_[outcome.chapter].name) : QString();
    default:
        return QVariant();
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case LineColumn:
        return QStringLiteral("Line");
    case TextColumn:
        return QStringLiteral("Text");
    case OutcomeColumn:
        return QStringLiteral("Read as");
    case TimeColumn:
        return QStringLiteral("Time");
    case NameColumn:
        return QStringLiteral("Name");
    default:
        return QVariant();
    }
}

ImportPreviewDialog::ImportPreviewDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("import_preview"));
    setWindowTitle(QStringLiteral("Import Preview"));
    auto *layout = new QVBoxLayout(this);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    // Plain text keeps Qt from guessing at rich text, so anything that looks like markup in a note
    // is shown as typed.
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->hide();
    layout->addWidget(note_);
    auto *form = new QFormLayout;
    format_box_ = new QComboBox(this);
    format_box_->setObjectName(QStringLiteral("format_box"));
    format_box_->setToolTip(QStringLiteral("The format the text is read as"));
    form->addRow(QStringLiteral("&Read as:"), format_box_);
    layout->addLayout(form);
    model_ = new ImportPreviewModel(this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("lines"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    // One line of text a row, as the text had it.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->setWordWrap(false);
    view_->horizontalHeader()->setSectionResizeMode(ImportPreviewModel::TextColumn,
                                                    QHeaderView::Stretch);
    layout->addWidget(view_, 1);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setTextFormat(Qt::PlainText);
    layout->addWidget(summary_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // activated is sent only for a choice made by the user, not when the code sets the index, so
    // show_read can select the current format without starting another read.
    connect(format_box_, &QComboBox::activated, this, [this](int index) {
        const QVariant format = format_box_->itemData(index);
        if (format.isValid())
            choose_format(ChapterFormat(format.toInt()));
    });
    resize(760, 480);
}

// Takes a new reading and rebuilds the offered formats. choose_format does not come through here,
// so the offers and the ambiguity note stay as they were while the user switches between formats.
void ImportPreviewDialog::set_read(const ChapterFileRead &read)
{
    // The formats that read the text differently: the note says so, the box
    // offers them.
    const bool ambiguous = read.refusal && read.refusal->kind == ChapterTextRefusal::Kind::Ambiguous;
    // Saved from the reading passed in, because preview_reading may put a reread in its place that
    // need not carry the refusal. An empty string means there is nothing to warn about.
    ambiguity_ = ambiguous ? read.refusal->text : QString();
    read_ = preview_reading(read);
    {
        const QSignalBlocker blocker(format_box_);
        format_box_->clear();
        QList<ChapterFormat> offered = read_.readable_as;
        // The format in use is added when the reader does not list it, since show_read looks it up
        // in the box. With a single entry there is nothing to choose, and the box is disabled.
        if (read_.format && !offered.contains(*read_.format))
            offered.prepend(*read_.format);
        for (const ChapterFormat format : offered)
            format_box_->addItem(chapter_format_info(format).name, int(format));
        format_box_->setEnabled(offered.size() > 1);
    }
    show_read();
}

void ImportPreviewDialog::set_text(const QString &text)
{
    set_read(read_chapters_from_text(text));
}

void ImportPreviewDialog::choose_format(ChapterFormat format)
{
    // The current format is not read again, and one that the box does not offer is ignored.
    // findData works because the items carry the format as an int.
    if (read_.format == format || format_box_->findData(int(format)) < 0)
        return;
    // The new reading replaces the old one and is the starting point for the next change of
    // format.
    read_ = reread_as(read_, format);
    show_read();
}

void ImportPreviewDialog::show_read()
{
    if (read_.format) {
        const QSignalBlocker blocker(format_box_);
        format_box_->setCurrentIndex(format_box_->findData(int(*read_.format)));
    }
    // The model copies what it needs, so read_ may be replaced later without touching the rows on
    // display.
    model_->set_read(read_);
    // And what the reader assumed (a frame rate, where the timeline starts).
    QStringList notes = read_.notes;
    if (!ambiguity_.isEmpty())
        notes.prepend(ambiguity_);
    // The ambiguity, when there is one, stands above the reader's own notes, one to a line. With
    // no notes the label is hidden and takes no room.
    note_->setText(notes.join(QLatin1Char('\n')));
    note_->setVisible(!notes.isEmpty());
    // These columns are fitted to each new reading. The text column is left out because it
    // stretches over the remaining width.
    view_->resizeColumnToContents(ImportPreviewModel::LineColumn);
    view_->resizeColumnToContents(ImportPreviewModel::OutcomeColumn);
    view_->resizeColumnToContents(ImportPreviewModel::TimeColumn);
    summary_->setText(summary());
}

// Builds the text from read_, leaving out counts that are zero: 12 chapters, 3 unread lines and 1
// line of prose give "12 chapters, 3 lines not read, 1 line skipped". A reading that reports no
// lines gives only its chapter count, plus the encoding note if that applies.
QString ImportPreviewDialog::summary() const
{
    const auto count = [&](Kind kind) {
        return std::count_if(read_.lines.begin(), read_.lines.end(),
                             [kind](const ChapterLineOutcome &line) { return line.kind == kind; });
    };
    QString text = read_.chapters.size() == 1
                       ? QStringLiteral("1 chapter")
                       : QStringLiteral("%1 chapters").arg(read_.chapters.size());
    if (const auto not_read = count(Kind::NotRead); not_read > 0)
        text += not_read == 1 ? QStringLiteral(", 1 line not read")
                              : QStringLiteral(", %1 lines not read").arg(not_read);
    if (const auto prose = count(Kind::Prose); prose > 0)
        text += prose == 1 ? QStringLiteral(", 1 line skipped")
                           : QStringLiteral(", %1 lines skipped").arg(prose);
    if (read_.windows_1252)
        text += QStringLiteral(" (not UTF-8: read as Windows-1252)");
    return text;
}

ChapterFileRead preview_reading(const ChapterFileRead &read)
{
    // Only an ambiguous refusal with at least one candidate is read again. Other refusals and good
    // readings are returned as they are, so the result may still be one that is not ok.
    if (!read.ok() && read.refusal && read.refusal->kind == ChapterTextRefusal::Kind::Ambiguous
        && !read.readable_as.isEmpty())
        return reread_as(read, read.readable_as.first());
    return read;
}

// True does not mean that read holds chapters: a plain refusal or failure passes straight through,
// and the caller must still test refusal and ok(), as paste_chapters does.
bool confirm_import(QWidget *parent, ChapterFileRead &read)
{
    // A choice needs two formats or more. An ambiguous refusal with only one candidate does not
    // count here and passes through as a refusal.
    const bool ambiguous = read.refusal && read.refusal->kind == ChapterTextRefusal::Kind::Ambiguous
                           && read.readable_as.size() > 1;
    // An ambiguous text is not ok, so it has to be let past this test to reach the preview. Of the
    // others, only a good reading in a format other than SorvaneText goes on.
    if (!ambiguous && (!read.ok() || read.format == ChapterFormat::SorvaneText))
        return true;
    return dialogs().preview_import(parent, read);
}

} // namespace sorvane
