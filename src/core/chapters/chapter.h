#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace sorvane {

// Where a chapter came from, and what its file held for it that the fields
// of Chapter do not: the JSON fields Sorvane does not know, a Matroska
// chapter's UIDs, flags and other languages, an ffmpeg metadata chapter's
// other keys, a WebVTT cue's id and markup, a YouTube line's style. It is
// part of the chapter's value, so it travels with the chapter through edits,
// moves, copies and undo; a writer of the same format puts it back.
struct ChapterOrigin {
    // The file read (ChapterSource::id), 0 for a chapter typed in or pasted
    // from no file.
    quint64 file = 0;
    // The key of the format that read it (chapter_format_key), empty for none.
    QString format;
    // Its place among the chapters of that file, from 0; -1 for none.
    qsizetype index = -1;
    // What the format's reader could not map, in the form its writer reads.
    QJsonObject fields;

    bool isNull() const { return file == 0 && format.isEmpty() && index < 0 && fields.isEmpty(); }

    friend bool operator==(const ChapterOrigin &, const ChapterOrigin &) = default;
};

// One chapter entry: its time text and its name, and the fields some formats
// hold besides.
struct Chapter {
    Chapter() = default;
    Chapter(QString time_text, QString chapter_name)
        : time(std::move(time_text)), name(std::move(chapter_name))
    {
    }

    QString time;
    QString name;
    QString end;   // where it ends, as time text; empty when the list does not say
    QString url;   // a link for the chapter; empty for none
    QString image; // a path or URL of the chapter's image; empty for none
    bool hidden = false; // kept in the list but shown in no table of contents
    ChapterOrigin origin;

    // Whether it holds anything beyond a time and a name that a user sees.
    bool has_extra_fields() const
    {
        return !end.isEmpty() || !url.isEmpty() || !image.isEmpty() || hidden;
    }

    // Two chapters are equal when everything the user sees of them is: the
    // origin is bookkeeping for writing a file back and plays no part (a
    // chapter read from a file equals the same chapter typed in).
    friend bool operator==(const Chapter &a, const Chapter &b)
    {
        return a.time == b.time && a.name == b.name && a.end == b.end && a.url == b.url
               && a.image == b.image && a.hidden == b.hidden;
    }
};

using ChapterList = QList<Chapter>;

// Whether two lists are equal origins included.
inline bool same_with_origins(const ChapterList &a, const ChapterList &b)
{
    if (a != b)
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i].origin == b[i].origin))
            return false;
    return true;
}

} // namespace sorvane

// Implicitly shared Qt values and plain values, each movable in memory as it
// is: a growing list moves its entries as a block.
Q_DECLARE_TYPEINFO(sorvane::ChapterOrigin, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(sorvane::Chapter, Q_RELOCATABLE_TYPE);
