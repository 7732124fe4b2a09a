#pragma once

// What each target makes of a chapter list, before it is written there:
//   - YouTube shows a description's list as chapters only when it starts at
//     0:00, has at least three chapters, each at least 10 s long, in
//     ascending order (https://support.google.com/youtube/answer/9884579);
//   - an MP4 file holds at most 255 chapters with names of at most 255 bytes
//     in UTF-8 and one chapter per time; a first chapter at 0 is
//     recommended, since players show no chapter before the first;
//   - the media itself: a chapter at or past its end is never reached.
// Each finding has a text for the user and, where the fix is obvious, a fix.

#include "core/chapters/chapter.h"

#include <QList>
#include <QString>

#include <optional>

namespace sorvane {

enum class CompatibilityTarget { YouTube, Mp4, Media };

enum class CompatibilityFix {
    None,
    InsertIntro,        // an "Intro" chapter at 0:00 before the list
    MergeShortChapters, // each chapter shorter than 10 s into the one before
    SortByTime,
    RemovePastEnd,      // the chapters at or past the media's end left out
};

struct CompatibilityFinding {
    enum class Kind {
        NoChapterAtStart, // YouTube: none at 0:00; MP4: none at 0 (advice)
        TooFewChapters,   // YouTube: fewer than 3
        ChapterTooShort,  // YouTube: shorter than 10 s
        NotAscending,     // YouTube: a chapter listed before an earlier one
        TooManyChapters,  // MP4: more than 255
        NameTooLong,      // MP4: more than 255 bytes in UTF-8
        SameTime,         // MP4: a second chapter at one time
        PastEnd,          // media: at or past its end
    };
    CompatibilityTarget target = CompatibilityTarget::YouTube;
    Kind kind = Kind::NoChapterAtStart;
    bool advice = false;  // a recommendation: the target takes the list as it is
    qsizetype chapter = -1; // the index in the list of the chapter it is about; -1 for the list
    QString text;
    CompatibilityFix fix = CompatibilityFix::None;

    friend bool operator==(const CompatibilityFinding &, const CompatibilityFinding &) = default;
};

// YouTube needs each chapter to last this long.
inline constexpr qint64 YOUTUBE_MIN_CHAPTER_MS = 10000;
inline constexpr int YOUTUBE_MIN_CHAPTERS = 3;

// The findings for each target, in list order. The last chapter's length is
// known only with the media's length.
QList<CompatibilityFinding> check_for_youtube(const ChapterList &chapters,
                                              std::optional<qint64> media_length_ms);
QList<CompatibilityFinding> check_for_mp4(const ChapterList &chapters);
QList<CompatibilityFinding> check_against_media(const ChapterList &chapters, qint64 media_length_ms);

// All three, the media's only when its length is known.
QList<CompatibilityFinding> check_compatibility(const ChapterList &chapters,
                                                std::optional<qint64> media_length_ms);

// One line for under the list: "YouTube: needs a chapter at 0:00, 2 chapters
// shorter than 10 s · MP4: fits", the media named only when it has findings.
QString compatibility_summary(const QList<CompatibilityFinding> &findings);

// The words for a fix's button: "Insert “Intro” at 0:00".
QString fix_label(CompatibilityFix fix);

// The list with the fix made. Every fix but InsertIntro gives the chapters in
// time order.
ChapterList apply_fix(CompatibilityFix fix, const ChapterList &chapters,
                      std::optional<qint64> media_length_ms);

// An "Intro" chapter at 0:00 before the list, unless one starts at 0 already.
ChapterList with_intro_at_start(const ChapterList &chapters);

// The "Intro" that fix inserts, marked in its origin as a placeholder: the
// merge of short chapters drops it before a chapter of the user's.
Chapter placeholder_intro();
bool is_placeholder(const Chapter &chapter);

// In time order, every chapter shorter than min_ms merged into the one
// before it (left out: the one before runs on to its end); a first chapter
// that is too short takes in the ones after it instead (an inserted
// placeholder Intro gives way: the user's next chapter takes its start). Chapters are
// measured to the next chapter that stays, the last to the media's end when
// it is known (it is kept otherwise).
ChapterList with_short_chapters_merged(const ChapterList &chapters,
                                       std::optional<qint64> media_length_ms,
                                       qint64 min_ms = YOUTUBE_MIN_CHAPTER_MS);

} // namespace sorvane
