#include "gui/creator/chapter_list_model.h"

namespace sorvane {

QString ChapterListModel::column_id(int column)
{
    switch (column) {
    case TimeColumn:
        return QStringLiteral("time");
    case NameColumn:
        return QStringLiteral("name");
    default:
        return QString();
    }
}

int ChapterListModel::column_of(const QString &id)
{
    for (const int column : {TimeColumn, NameColumn})
        if (column_id(column) == id)
            return column;
    return -1;
}

void ChapterListModel::reset(const ChapterList &chapters)
{
    beginResetModel();
    chapters_ = chapters;
    endResetModel();
}

void ChapterListModel::set_name(int row, const QString &name)
{
    if (row < 0 || row >= chapters_.size())
        return;
    chapters_[row].name = name;
    const QModelIndex cell = index(row, NameColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(chapters_.size());
}

int ChapterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= chapters_.size())
        return {};
    const Chapter &chapter = chapters_[index.row()];
    return index.column() == TimeColumn ? chapter.time : chapter.name;
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::UserRole)
        return column_id(section);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Time");
    case NameColumn:
        return QStringLiteral("Chapter Name");
    default:
        return {};
    }
}

} // namespace sorvane
