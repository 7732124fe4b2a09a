#pragma once

#include "core/chapters/chapter.h"

#include <QAbstractTableModel>

namespace sorvane {

// What the Creator tab's list view shows: one row per chapter, its time and
// its name. The view asks only for the rows it draws, so a long list costs
// no more to show than a short one.
class ChapterListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn = 0, NameColumn = 1 };
    // The identifier of a column ("time", "name"), as headerData gives it for
    // Qt::UserRole.
    static QString column_id(int column);
    static int column_of(const QString &id);

    using QAbstractTableModel::QAbstractTableModel;

    const ChapterList &chapters() const { return chapters_; }
    // Shows chapters in place of the rows shown so far; the view loses its
    // current row and selection.
    void reset(const ChapterList &chapters);
    // Shows a new name in one row.
    void set_name(int row, const QString &name);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    ChapterList chapters_; // shares its entries with the tab's list
};

} // namespace sorvane
