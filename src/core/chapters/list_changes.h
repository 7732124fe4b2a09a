#pragma once

// What a change of the whole list does to its chapters, row by row, for
// showing a change before it is made: which chapters stay as they were,
// which are inserted, removed, given another time or name, or moved to
// another place in the list.

#include "core/chapters/chapter.h"

#include <QList>
#include <QString>

#include <optional>

namespace sorvane {

struct ListChangeRow {
    std::optional<Chapter> before; // none: inserted
    std::optional<Chapter> after;  // none: removed
    qsizetype before_row = -1, after_row = -1;
    bool time_changed = false;
    bool name_changed = false;
    bool fields_changed = false; // end, URL, image or hidden
    // Its place among the chapters that stay is another one than before.
    bool moved = false;

    bool changed() const
    {
        return !before || !after || time_changed || name_changed || fields_changed || moved;
    }
};

// The rows of both lists side by side, in the order of after, each removed
// chapter where it stood before. A chapter of after is the one of before of
// the same time and name, else of the same name, else of the same time
// (each chapter of before taken once, the earliest first); the rest of after
// is inserted, the rest of before removed. As few chapters as can be are
// marked moved.
QList<ListChangeRow> list_changes(const ChapterList &before, const ChapterList &after);

// What became of the row, in a few words: "inserted", "removed",
// "time 0:04 → 0:00", "renamed", "moved"; empty when nothing changed.
QString describe_change(const ListChangeRow &row);

} // namespace sorvane
