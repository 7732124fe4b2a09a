#pragma once

// What MP4Box's information report ("-info") says of the movie as a whole,
// for the tests that compare the in-process reader with the real MP4Box.
// Sorvane itself reads nothing from the report (mp4_chapter_reader.h reads
// files in process).

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// What the report says of the movie as a whole.
struct MovieFacts {
    bool iso_media = false;           // a movie was read ("# Movie Info ...")
    std::optional<qint64> duration_ms; // "Duration HH:MM:SS.mmm"
    std::optional<qint64> timescale;   // of the movie header
    bool root_iod = false;             // "File has root IOD"
    QStringList compatible_brands;     // four characters each, in file order
    std::optional<QString> tool;       // the "tool" tag of "Meta-Data Tags:"
};
MovieFacts read_movie_facts(const QString &mp4_info);


} // namespace sorvane
