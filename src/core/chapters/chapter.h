#pragma once

#include <QList>
#include <QString>

namespace sorvane {

// One chapter entry: its time text and its name.
struct Chapter {
    QString time;
    QString name;

    friend bool operator==(const Chapter &, const Chapter &) = default;
};

using ChapterList = QList<Chapter>;

} // namespace sorvane

// Two strings, each movable in memory as it is: a growing list moves its
// entries as a block.
Q_DECLARE_TYPEINFO(sorvane::Chapter, Q_RELOCATABLE_TYPE);
