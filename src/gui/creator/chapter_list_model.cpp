/*
 * Presents the chapter document as a flat table and keeps no copy of the chapters. Reads go
 * straight to the document's list. Edits go through setData, which checks and normalises the value
 * and hands it to the document's setters; the document's signals then come back here and are
 * turned into the notices Qt's views need. Each "about to" signal has to arrive before the list
 * changes and its partner after, because the begin and end calls must enclose the change.
 */
#include "gui/creator/chapter_list_model.h"

#include "core/document/chapter_document.h"

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_chapter_rules.h"

#include <QBrush>

#include <algorithm>

namespace sorvane {

// The position in the list is the column number, so the order here must match the column
// constants. A number out of range gives an empty string.
QString ChapterListModel::column_id(int column)
{
    static const QStringList ids{QStringLiteral("time"), QStringLiteral("name"),
                                 QStringLiteral("end"),  QStringLiteral("url"),
                                 QStringLiteral("image"), QStringLiteral("hidden")};
    return column >= 0 && column < ids.size() ? ids[column] : QString();
}

// Searches through column_id, so the two directions can't disagree: "url" gives 3. The match is
// case-sensitive, and an unknown id gives -1.
int ChapterListModel::column_of(const QString &id)
{
    for (int column = 0; column < ColumnCount; ++column)
        if (column_id(column) == id)
            return column;
    return -1;
}

ChapterListModel::ChapterListModel(ChapterDocument *document, QObject *parent)
    : QAbstractTableModel(parent), document_(document)
{
    const QModelIndex root;
    // Each signal stands for one row, so adding several chapters takes one begin and end pair per
    // chapter.
    connect(document_, &ChapterDocument::about_to_insert, this,
            [this, root](int row) { beginInsertRows(root, row, row); });
    connect(document_, &ChapterDocument::inserted, this, [this] { endInsertRows(); });
    connect(document_, &ChapterDocument::about_to_remove, this,
            [this, root](int row) { beginRemoveRows(root, row, row); });
    connect(document_, &ChapterDocument::removed, this, [this] { endRemoveRows(); });
    // "to" is the row the chapter ends on; a move's destination counts the
    // rows before the move.
    connect(document_, &ChapterDocument::about_to_move, this, [this, root](int from, int to) {
        // Moving row 1 to end on row 3 passes 4, the place before the old row 4; moving row 3 to
        // row 1 passes 1 unchanged. Qt refuses a move onto the row's own place, so from and to
        // must differ.
        beginMoveRows(root, from, from, root, to > from ? to + 1 : to);
    });
    connect(document_, &ChapterDocument::moved, this, [this] { endMoveRows(); });
    connect(document_, &ChapterDocument::chapter_changed, this, [this](int row) {
        // The whole row is announced, since the hidden flag changes the colour of its other cells
        // too.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(document_, &ChapterDocument::about_to_reset, this, [this] { beginResetModel(); });
    connect(document_, &ChapterDocument::was_reset, this, [this] { endResetModel(); });
    // Chapters past the end are flagged as the media's length comes and goes.
    connect(document_, &ChapterDocument::media_changed, this, [this] {
        // An empty list has no last row to build an index from.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

const ChapterList &ChapterListModel::chapters() const
{
    return document_->chapters();
}

// One chapter with the field is enough. On an empty list only the time and name columns count as
// in use.
bool ChapterListModel::column_in_use(int column) const
{
    const ChapterList &list = chapters();
    const auto any = [&list](auto has) { return std::any_of(list.begin(), list.end(), has); };
    switch (column) {
    case TimeColumn:
    case NameColumn:
        return true;
    case EndColumn:
        return any([](const Chapter &chapter) { return !chapter.end.isEmpty(); });
    case UrlColumn:
        return any([](const Chapter &chapter) { return !chapter.url.isEmpty(); });
    case ImageColumn:
        return any([](const Chapter &chapter) { return !chapter.image.isEmpty(); });
    case HiddenColumn:
        return any([](const Chapter &chapter) { return chapter.hidden; });
    }
    return false;
}

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children; without this a tree view would find the whole list again under each
    // of them.
    return parent.isValid() ? 0 : int(document_->chapters().size());
}

int ChapterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= document_->chapters().size())
        return {};
    const Chapter &chapter = document_->chapters()[index.row()];
    const int column = index.column();
    // A hidden chapter stays in the list, greyed: no MP4 file gets it.
    if (role == Qt::ForegroundRole && chapter.hidden)
        return QBrush(QColor(Qt::gray));
    // Other columns return no check state, as a view draws a check box wherever it gets one.
    if (role == Qt::CheckStateRole && column == HiddenColumn)
        return chapter.hidden ? Qt::Checked : Qt::Unchecked;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        // Display and edit share the same text, so an editor opens with what the cell shows. The
        // hidden column has no text, just its check box.
        case TimeColumn:
            return chapter.time;
        case NameColumn:
            return chapter.name;
        case EndColumn:
            return chapter.end;
        case UrlColumn:
            return chapter.url;
        case ImageColumn:
            return chapter.image;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (column == HiddenColumn && chapter.hidden)
            return QStringLiteral("Hidden: kept in the list and in chapter files that hold it, "
                                  "never written into an MP4 file");
        // Tooltip and colour depend on the same two tests, so both roles run through them and the
        // role is looked at again inside.
        [[fallthrough]];
    case Qt::ForegroundRole:
        // A chapter at or after the end of the media is flagged at its time.
        if (index.column() == TimeColumn && document_->is_past_end(index.row())) {
            // Relies on is_past_end being true only while the media's length is known. A hidden
            // chapter past the end stays grey, its colour having been answered earlier, but still
            // gets this tooltip.
            if (role == Qt::ToolTipRole)
                return QStringLiteral("Starts at or after the end of the media (%1)")
                    .arg(ms_to_time(*document_->media_length_ms()));
            return QBrush(QColor(Qt::red));
        }
        // A name longer than an MP4 holds is flagged where it shows.
        if (index.column() == NameColumn) {
            const QString too_long = mp4_name_length_note(chapter.name);
            if (too_long.isEmpty())
                return {};
            if (role == Qt::ToolTipRole)
                return too_long;
            return QBrush(QColor(Qt::red));
        }
        return {};
    default:
        return {};
    }
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Gives the column's id, so code can identify a column without depending on its visible title.
    if (role == Qt::UserRole)
        return column_id(section);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Time");
    case NameColumn:
        return QStringLiteral("Chapter Name");
    case EndColumn:
        return QStringLiteral("End");
    case UrlColumn:
        return QStringLiteral("URL");
    case ImageColumn:
        return QStringLiteral("Image");
    case HiddenColumn:
        return QStringLiteral("Hidden");
    default:
        return {};
    }
}

Qt::ItemFlags ChapterListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Not editable, so no line edit opens over the check box; a click arrives in setData with the
    // check state role.
    if (index.column() == HiddenColumn)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool ChapterListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= document_->chapters().size())
        return false;
    // A copy is changed and handed back whole, so the document makes the change itself and the
    // other fields keep their values.
    Chapter fields = document_->chapters()[index.row()];
    if (index.column() == HiddenColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        fields.hidden = value.toInt() == Qt::Checked;
        document_->set_fields(index.row(), fields);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString().trimmed();
    switch (index.column()) {
    case EndColumn: {
        // Tested before parsing, because an empty text means "no end" here and not a time that
        // fails to read.
        if (text.isEmpty()) {
            fields.end.clear();
        } else {
            const std::optional<qint64> end = time_to_ms(text);
            // Nothing has been written yet, so the old end stays; the delegate turns this false
            // into time_refused.
            if (!end)
                return false;
            // Stored in the form ms_to_time writes, not as typed.
            fields.end = ms_to_time(*end);
        }
        document_->set_fields(index.row(), fields);
        return true;
    }
    case UrlColumn:
        fields.url = text;
        document_->set_fields(index.row(), fields);
        return true;
    case ImageColumn:
        fields.image = text;
        document_->set_fields(index.row(), fields);
        return true;
    default:
        break;
    }
    if (index.column() == NameColumn) {
        // The delegate checks this too, but setData can be called without it, and a refused name
        // must not reach the document.
        if (!ChapterDocument::name_refusal(text).isEmpty())
            return false;
        document_->set_name(index.row(), text);
        return true;
    }
    // Only the time column is left at this point. Unlike an end, a time has no special case for
    // empty text.
    const std::optional<qint64> ms = time_to_ms(text);
    if (!ms)
        return false;
    // The chapter may change rows here, so index must not be used after this call.
    document_->set_time(index.row(), ms_to_time(*ms));
    return true;
}

} // namespace sorvane
