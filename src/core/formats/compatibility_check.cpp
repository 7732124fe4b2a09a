/*
 * Measures a chapter list against the rules of YouTube, of MP4 and of the media's length, and
 * makes the edits that answer the findings. The YouTube and MP4 checks first turn the times into a
 * vector of milliseconds parallel to the list; where time order matters a vector of indices is
 * sorted instead of the chapters, so a finding still points to the chapter's place in the list
 * given. check_compatibility joins the checks and compatibility_summary condenses their findings
 * to one line. apply_fix returns a new list and leaves the given one alone; the indices in earlier
 * findings need not match the new list, so it has to be checked again.
 */
#include "core/formats/compatibility_check.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/youtube_format.h"
#include "core/mp4/mp4_chapter_rules.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

namespace sorvane {

namespace {

// A time that does not read counts as 0 throughout: such a chapter sorts to the front, passes for
// a chapter at the start, and shares its time with a real one at 0.
qint64 ms_of(const Chapter &chapter)
{
    return time_to_ms(chapter.time).value_or(0);
}

// The list's indices in time order (stable).
std::vector<qsizetype> time_order(const ChapterList &chapters, const std::vector<qint64> &ms)
{
    // Times of 20 s, 0 s and 20 s give the order 1, 0, 2: the two equal ones stay as listed. ms
    // must have one entry per chapter.
    std::vector<qsizetype> order(size_t(chapters.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return ms[size_t(a)] < ms[size_t(b)]; });
    return order;
}

// Entry i belongs to chapter i; the callers use one index for both, so the vector has to be made
// again after the list is sorted or changed.
std::vector<qint64> times_of(const ChapterList &chapters)
{
    std::vector<qint64> ms;
    ms.reserve(size_t(chapters.size()));
    for (const Chapter &chapter : chapters)
        ms.push_back(ms_of(chapter));
    return ms;
}

// "Chapter 4 “Name”", counted from 1.
QString chapter_words(const ChapterList &chapters, qsizetype index)
{
    // The name goes in last, so a "%1" or "%2" inside it is not taken for a place to fill.
    return QStringLiteral("Chapter %1 “%2”").arg(index + 1).arg(chapters[index].name);
}

QString seconds_words(qint64 ms)
{
    // The decimal appears only when the time is not a whole number of seconds: 4500 reads "4.5 s",
    // 4000 reads "4 s".
    return QStringLiteral("%1 s").arg(QString::number(double(ms) / 1000, 'f', ms % 1000 ? 1 : 0));
}

CompatibilityFinding finding(CompatibilityTarget target, CompatibilityFinding::Kind kind,
                             qsizetype chapter, QString text,
                             CompatibilityFix fix = CompatibilityFix::None, bool advice = false)
{
    // The values follow the order of the struct's fields, where advice comes before chapter; the
    // parameters are ordered differently so that fix and advice can be left off.
    return CompatibilityFinding{target, kind, advice, chapter, std::move(text), fix};
}

QString target_name(CompatibilityTarget target)
{
    switch (target) {
    case CompatibilityTarget::YouTube:
        return QStringLiteral("YouTube");
    case CompatibilityTarget::Mp4:
        return QStringLiteral("MP4");
    case CompatibilityTarget::Media:
        return QStringLiteral("Media");
    }
    return QString();
}

// The words of a kind of finding in the summary line, count of them.
QString summary_words(const CompatibilityFinding &first, int count)
{
    using Kind = CompatibilityFinding::Kind;
    // Only the kind and target of the first finding are used. Kinds that a check reports at most
    // once ignore count, and the start has two wordings because for MP4 it is only a
    // recommendation.
    switch (first.kind) {
    case Kind::NoChapterAtStart:
        return first.target == CompatibilityTarget::YouTube
                   ? QStringLiteral("needs a chapter at 0:00")
                   : QStringLiteral("no chapter at 0 (recommended)");
    case Kind::TooFewChapters:
        return QStringLiteral("needs at least %1 chapters").arg(YOUTUBE_MIN_CHAPTERS);
    case Kind::ChapterTooShort:
        return count == 1 ? QStringLiteral("1 chapter shorter than 10 s")
                          : QStringLiteral("%1 chapters shorter than 10 s").arg(count);
    case Kind::NotAscending:
        return QStringLiteral("times not in ascending order");
    case Kind::TooManyChapters:
        return QStringLiteral("more than %1 chapters").arg(MP4_MAX_CHAPTERS);
    case Kind::NameTooLong:
        return count == 1 ? QStringLiteral("1 name too long")
                          : QStringLiteral("%1 names too long").arg(count);
    // A finding stands for each chapter after the first at a time, so one finding means two
    // chapters. Three chapters at 5 s give two findings, and the count is then of the later ones.
    case Kind::SameTime:
        return count == 1 ? QStringLiteral("2 chapters at one time")
                          : QStringLiteral("%1 chapters at a time of another").arg(count);
    case Kind::PastEnd:
        return count == 1 ? QStringLiteral("1 chapter at or past the end")
                          : QStringLiteral("%1 chapters at or past the end").arg(count);
    }
    return QString();
}

} // namespace

QList<CompatibilityFinding> check_for_youtube(const ChapterList &chapters,
                                              std::optional<qint64> media_length_ms)
{
    using Kind = CompatibilityFinding::Kind;
    constexpr auto YOUTUBE = CompatibilityTarget::YouTube;
    QList<CompatibilityFinding> findings;
    const std::vector<qint64> ms = times_of(chapters);
    const std::vector<qsizetype> order = time_order(chapters, ms);
    // YouTube reads whole seconds: a list starts at 0:00 when its first
    // chapter does within the first second.
    if (chapters.isEmpty() || ms[size_t(order.front())] >= 1000) {
        // An empty list has no front to read, so its text names no time and its finding is about
        // the list as a whole (-1). With chapters, a first start of 999 ms passes and one of 1000
        // ms does not.
        const QString start = chapters.isEmpty() ? QString()
                                                 : youtube_timestamp(ms[size_t(order.front())]);
        findings.append(finding(
            YOUTUBE, Kind::NoChapterAtStart, chapters.isEmpty() ? -1 : order.front(),
            chapters.isEmpty()
                ? QStringLiteral("YouTube shows chapters only for a list that starts at 0:00.")
                : QStringLiteral("The first chapter starts at %1; YouTube shows chapters only for "
                                 "a list that starts at 0:00.")
                      .arg(start),
            CompatibilityFix::InsertIntro));
    }
    if (chapters.size() < YOUTUBE_MIN_CHAPTERS)
        findings.append(finding(YOUTUBE, Kind::TooFewChapters, -1,
                                QStringLiteral("%1 chapters; YouTube shows chapters only for a list "
                                               "of at least %2.")
                                    .arg(chapters.size())
                                    .arg(YOUTUBE_MIN_CHAPTERS)));
    // Neighbours are compared as listed, not in time order. One finding is enough, since a single
    // sort puts right every such place. Equal times pass here and show up below as a chapter
    // lasting 0 s.
    for (qsizetype i = 1; i < chapters.size(); ++i) {
        if (ms[size_t(i)] < ms[size_t(i - 1)]) {
            findings.append(finding(YOUTUBE, Kind::NotAscending, i,
                                    QStringLiteral("%1 starts before the chapter above it; YouTube "
                                                   "needs the times in ascending order.")
                                        .arg(chapter_words(chapters, i)),
                                    CompatibilityFix::SortByTime));
            break;
        }
    }
    // Going through the chapters in time order measures each to the one that really follows it,
    // even when the list is unsorted; index leads back to its place in the list.
    for (size_t k = 0; k < order.size(); ++k) {
        const qsizetype index = order[k];
        const qint64 start = ms[size_t(index)];
        // Stays empty only for the last chapter when the media's length is unknown: its duration
        // cannot be told, so it is not reported. A chapter of exactly 10 s passes.
        std::optional<qint64> end;
        if (k + 1 < order.size())
            end = ms[size_t(order[k + 1])];
        else if (media_length_ms)
            end = *media_length_ms;
        if (!end || *end - start >= YOUTUBE_MIN_CHAPTER_MS)
            continue;
        // The media may end before the last chapter starts: a start of 60000 with a length of
        // 50000 gives -10000, shown as 0 s. Both texts go into one arg call, which fills them in a
        // single pass, so a "%2" in a chapter's name stays as it is.
        findings.append(finding(YOUTUBE, Kind::ChapterTooShort, index,
                                QStringLiteral("%1 lasts %2; YouTube needs every chapter to last at "
                                               "least 10 s.")
                                    .arg(chapter_words(chapters, index),
                                         seconds_words(std::max<qint64>(*end - start, 0))),
                                CompatibilityFix::MergeShortChapters));
    }
    return findings;
}

QList<CompatibilityFinding> check_for_mp4(const ChapterList &chapters)
{
    using Kind = CompatibilityFinding::Kind;
    constexpr auto MP4 = CompatibilityTarget::Mp4;
    QList<CompatibilityFinding> findings;
    const std::vector<qint64> ms = times_of(chapters);
    if (chapters.size() > MP4_MAX_CHAPTERS)
        findings.append(finding(MP4, Kind::TooManyChapters, -1,
                                QStringLiteral("%1 chapters; an MP4 file holds at most %2.")
                                    .arg(chapters.size())
                                    .arg(MP4_MAX_CHAPTERS)));
    if (!chapters.isEmpty()) {
        // The earliest time is found without sorting, so its distance from the beginning is
        // already the index in the list. Here any start after 0 counts: a chapter at 500 ms brings
        // this advice but no finding for YouTube.
        const auto first = std::min_element(ms.begin(), ms.end());
        if (*first > 0)
            findings.append(finding(MP4, Kind::NoChapterAtStart, first - ms.begin(),
                                    QStringLiteral("The first chapter starts at %1; players show "
                                                   "no chapter before it, so a chapter at 0 is "
                                                   "recommended.")
                                        .arg(ms_to_time(*first)),
                                    CompatibilityFix::InsertIntro, true));
    }
    // Holds for each time the first chapter listed at it and is never overwritten, so with
    // chapters 1, 2 and 3 at one time the findings name 1 and 2, then 1 and 3.
    QHash<qint64, qsizetype> first_at;
    first_at.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // The limit is in bytes, not characters: a name of 200 "é" takes 400 bytes.
        const qsizetype bytes = chapters[i].name.toUtf8().size();
        if (bytes > MP4_MAX_CHAPTER_NAME_BYTES)
            findings.append(finding(MP4, Kind::NameTooLong, i,
                                    QStringLiteral("The name of chapter %1 is %2 bytes long in "
                                                   "UTF-8; an MP4 file keeps at most %3.")
                                        .arg(i + 1)
                                        .arg(bytes)
                                        .arg(MP4_MAX_CHAPTER_NAME_BYTES)));
        const auto earlier = first_at.constFind(ms[size_t(i)]);
        if (earlier != first_at.constEnd())
            findings.append(finding(MP4, Kind::SameTime, i,
                                    QStringLiteral("Chapters %1 and %2 both start at %3; an MP4 "
                                                   "file keeps one chapter per time.")
                                        .arg(earlier.value() + 1)
                                        .arg(i + 1)
                                        .arg(ms_to_time(ms[size_t(i)]))));
        else
            first_at.insert(ms[size_t(i)], i);
    }
    return findings;
}

QList<CompatibilityFinding> check_against_media(const ChapterList &chapters, qint64 media_length_ms)
{
    QList<CompatibilityFinding> findings;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const qint64 start = ms_of(chapters[i]);
        // A start equal to the length is already past the end: with 60000 ms of media, 59999 is
        // fine and 60000 is reported.
        if (start < media_length_ms)
            continue;
        findings.append(finding(CompatibilityTarget::Media, CompatibilityFinding::Kind::PastEnd, i,
                                QStringLiteral("%1 starts at %2, at or past the end of the media "
                                               "(%3).")
                                    .arg(chapter_words(chapters, i), ms_to_time(start),
                                         ms_to_time(media_length_ms)),
                                CompatibilityFix::RemovePastEnd));
    }
    return findings;
}

QList<CompatibilityFinding> check_compatibility(const ChapterList &chapters,
                                                std::optional<qint64> media_length_ms)
{
    // The YouTube check runs without a length too and then leaves the last chapter unmeasured; the
    // media check has nothing to compare with and is skipped.
    QList<CompatibilityFinding> findings = check_for_youtube(chapters, media_length_ms);
    findings += check_for_mp4(chapters);
    if (media_length_ms)
        findings += check_against_media(chapters, *media_length_ms);
    return findings;
}

QString compatibility_summary(const QList<CompatibilityFinding> &findings)
{
    QStringList parts;
    // The targets come in this fixed order whatever the order of the findings.
    for (const CompatibilityTarget target :
         {CompatibilityTarget::YouTube, CompatibilityTarget::Mp4, CompatibilityTarget::Media}) {
        // The kinds in the order they were found, each with its count.
        QList<std::pair<const CompatibilityFinding *, int>> kinds;
        // kinds keeps pointers into findings, which stay valid because the list is not changed
        // while the line is built.
        for (const CompatibilityFinding &found : findings) {
            if (found.target != target)
                continue;
            // A search through the few kinds seen so far keeps them in the order found, which a
            // hash would not.
            auto same = std::find_if(kinds.begin(), kinds.end(), [&](const auto &kind) {
                return kind.first->kind == found.kind;
            });
            if (same == kinds.end())
                kinds.append({&found, 1});
            else
                ++same->second;
        }
        if (kinds.isEmpty()) {
            // Without findings the media is left unnamed: from the list alone it cannot be told
            // whether the chapters fit or the length was unknown. Advice counts as a finding, so
            // MP4 does not read "fits" when only the chapter at 0 is lacking.
            if (target != CompatibilityTarget::Media)
                parts.append(target_name(target) + QStringLiteral(": fits"));
            continue;
        }
        QStringList words;
        for (const auto &[first, count] : kinds)
            words.append(summary_words(*first, count));
        parts.append(target_name(target) + QStringLiteral(": ") + words.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(" · "));
}

// The 10 s is written out here and in summary_words, so a change of YOUTUBE_MIN_CHAPTER_MS has to
// be made in these words as well.
QString fix_label(CompatibilityFix fix)
{
    switch (fix) {
    case CompatibilityFix::None:
        return QString();
    case CompatibilityFix::InsertIntro:
        return QStringLiteral("Insert “Intro” at 0:00");
    case CompatibilityFix::MergeShortChapters:
        return QStringLiteral("Merge chapters shorter than 10 s into the one before");
    case CompatibilityFix::SortByTime:
        return QStringLiteral("Sort by time");
    case CompatibilityFix::RemovePastEnd:
        return QStringLiteral("Remove the chapters at or past the end");
    }
    return QString();
}

ChapterList apply_fix(CompatibilityFix fix, const ChapterList &chapters,
                      std::optional<qint64> media_length_ms)
{
    switch (fix) {
    case CompatibilityFix::None:
        return chapters;
    case CompatibilityFix::InsertIntro:
        return with_intro_at_start(chapters);
    case CompatibilityFix::MergeShortChapters:
        return with_short_chapters_merged(chapters, media_length_ms);
    case CompatibilityFix::SortByTime: {
        // sort_by_time works in place, hence the copy.
        ChapterList sorted = chapters;
        sort_by_time(sorted);
        return sorted;
    }
    case CompatibilityFix::RemovePastEnd: {
        ChapterList kept = chapters;
        sort_by_time(kept);
        // Without a length no chapter is removed, but the list still comes back sorted.
        if (media_length_ms)
            kept.removeIf([&](const Chapter &chapter) { return ms_of(chapter) >= *media_length_ms; });
        return kept;
    }
    }
    return chapters;
}

ChapterList with_intro_at_start(const ChapterList &chapters)
{
    // Looks through the whole list, as a chapter at 0 need not be listed first. Only exactly 0
    // counts: a list that starts at 400 ms gets an Intro although the YouTube check does not ask
    // for one.
    for (const Chapter &chapter : chapters)
        if (ms_of(chapter) == 0)
            return chapters;
    ChapterList result;
    result.reserve(chapters.size() + 1);
    result.append(placeholder_intro());
    result.append(chapters);
    return result;
}

Chapter placeholder_intro()
{
    Chapter intro{ms_to_time(0), QStringLiteral("Intro")};
    // The mark, not the name, is what is_placeholder looks at, so a chapter the user called
    // "Intro" is treated as the user's own.
    intro.origin.fields.insert(QStringLiteral("placeholder"), true);
    return intro;
}

bool is_placeholder(const Chapter &chapter)
{
    return chapter.origin.fields.value(QLatin1StringView("placeholder")).toBool();
}

ChapterList with_short_chapters_merged(const ChapterList &chapters,
                                       std::optional<qint64> media_length_ms, qint64 min_ms)
{
    ChapterList sorted = chapters;
    sort_by_time(sorted);
    // Taken from the sorted copy, so that sorted, ms and kept share one index from here on.
    const std::vector<qint64> ms = times_of(sorted);
    const size_t count = ms.size();
    // An Intro Sorvane inserted gives way to the user's chapter right after
    // it, which takes its start, rather than the other way round.
    if (count > 1 && is_placeholder(sorted[0]) && ms[1] - ms[0] < min_ms) {
        // With the Intro at 0, "Welcome" at 4 s and "Talk" at 30 s, Welcome moves to 0 and the
        // Intro goes, leaving Welcome 30 s long.
        sorted[1].time = sorted[0].time;
        sorted.removeFirst();
        // ms no longer matches the shortened list, so the work starts over. Each such call has one
        // chapter fewer, so it comes to an end.
        return with_short_chapters_merged(sorted, media_length_ms, min_ms);
    }
    std::vector<bool> kept(count, true);
    // From the end: a chapter is measured to the next one that stays, which
    // already holds the short ones after it.
    std::optional<qint64> next_start = media_length_ms;
    // Runs from the last index down to 1; the first chapter has none before it and is treated
    // below. Starts of 0, 20, 28 and 34 s with 60 s of media: 34 stays, 28 is dropped for lasting
    // 6 s, and 20 is then measured to 34 and stays with 14 s.
    for (size_t i = count; i-- > 1;) {
        if (next_start && *next_start - ms[i] < min_ms)
            kept[i] = false;
        else
            next_start = ms[i];
    }
    // A first chapter too short takes in the chapters after it.
    if (count > 0) {
        // Starts of 0, 4 and 16 s without a media length: 4 s is dropped for being too near the
        // first, and 16 s is far enough. The times ascend, so the search can stop there. Index 0
        // is never dropped, so a list with chapters does not come back empty, even when its only
        // chapter is too short.
        for (size_t i = 1; i < count; ++i) {
            if (!kept[i])
                continue;
            if (ms[i] - ms[0] >= min_ms)
                break;
            kept[i] = false;
        }
    }
    // A merged chapter leaves nothing behind, its name included; those kept are moved over with
    // their own start times.
    ChapterList result;
    result.reserve(sorted.size());
    for (size_t i = 0; i < count; ++i)
        if (kept[i])
            result.append(std::move(sorted[qsizetype(i)]));
    return result;
}

} // namespace sorvane
