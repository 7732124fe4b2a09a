#pragma once

#include "core/chapters/chapter.h"

#include <QAbstractTableModel>

namespace sorvane {

class ChapterDocument;

// The Creator's chapter list as its view shows it: a table over a chapter
// document, which owns the chapters and makes every change. An edit in place
// goes to the document as one undo step. The view asks only for the rows it
// draws, so a long list costs no more to show than a short one.
class ChapterListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // End, URL, Image and Hidden are the optional columns: the view shows
    // them when the document has such fields, or when asked.
    enum Column {
        TimeColumn = 0,
        NameColumn = 1,
        EndColumn = 2,
        UrlColumn = 3,
        ImageColumn = 4,
        HiddenColumn = 5,
        ColumnCount = 6
    };
    // The identifier of a column ("time", "name", "end", "url", "image",
    // "hidden"), as headerData gives it for Qt::UserRole.
    static QString column_id(int column);
    static int column_of(const QString &id);

    explicit ChapterListModel(ChapterDocument *document, QObject *parent = nullptr);

    ChapterDocument *document() const { return document_; }
    // The document's chapters, in the order of the rows.
    const ChapterList &chapters() const;
    // Whether a chapter has a value in column (the time and name columns
    // always do): an optional column is shown while one does.
    bool column_in_use(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An edit in place: a name (trimmed; one the document refuses changes
    // nothing), a canonical chapter time, an end (a chapter time, or empty
    // for none), a URL or an image, or the hidden flag (Qt::CheckStateRole).
    // One undo step.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    ChapterDocument *document_;
};

} // namespace sorvane
