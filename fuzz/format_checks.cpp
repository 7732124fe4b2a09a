/*
 * Puts one input through the chapter readers, writers and compatibility fixes, and aborts at the
 * first rule that does not hold. Both entry points read the raw bytes and hand the result to
 * check_read, which tests it for consistency on its own. They then compare it with a second
 * reading or with written output. Nothing is returned or kept between calls, so a broken rule
 * shows only as the abort.
 */
#include "format_checks.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"
#include "core/formats/compatibility_check.h"
#include "core/formats/format_text.h"
#include "core/formats/matroska_xml_format.h"

#include <cstdio>
#include <cstdlib>

namespace sorvane::fuzz {

namespace {

// Never returns, so code after a failed test may rely on it: check_recognition dereferences
// read.format straight after testing it.
[[noreturn]] void broken(const char *rule, const QString &detail = QString())
{
    std::fprintf(stderr, "broken rule: %s\n%s\n", rule, qPrintable(detail));
    std::abort();
}

// One "time|name" line per chapter, so that two differing lists can be compared in the abort
// message.
QString rows(const ChapterList &chapters)
{
    QString text;
    for (const Chapter &chapter : chapters)
        text += chapter.time + QLatin1Char('|') + chapter.name + QLatin1Char('\n');
    return text;
}

// lines is the highest line number accepted; both callers pass the text's line count plus one.
void check_read(const ChapterFileRead &read, qsizetype lines)
{
    // What became of each line: in the text's order, and of a chapter read.
    int previous = 0;
    for (const ChapterLineOutcome &line : read.lines) {
        if (line.line_number <= previous || line.line_number > lines)
            broken("a line's outcome out of order or past the text", QString::number(line.line_number));
        previous = line.line_number;
        const bool of_chapter = line.kind == ChapterLineOutcome::Kind::Chapter
                                || line.kind == ChapterLineOutcome::Kind::Part;
        // Chapter and Part need an index into the chapters, other kinds a negative one. With two
        // chapters, 0 and 1 pass for a Part, while -1 and 2 break.
        if (of_chapter != (line.chapter >= 0) || line.chapter >= read.chapters.size())
            broken("a line's outcome names a chapter the read does not have",
                   QString::number(line.line_number));
    }
    // Every format offered for the preview reads the text.
    for (const ChapterFormat format : read.readable_as) {
        // Runs for refused readings too, and asks only that the format accepts the text, not that
        // it gives equal chapters.
        const ChapterFileRead again = reread_as(read, format);
        if (!again.ok())
            broken("a format offered refuses the text", chapter_format_info(format).name);
    }
    if (read.ok()) {
        for (const Chapter &chapter : read.chapters) {
            // Parsing and formatting must give the identical string; a time that parses but is
            // spelled otherwise breaks the rule.
            const auto ms = time_to_ms(chapter.time);
            if (!ms || ms_to_time(*ms) != chapter.time)
                broken("a chapter time that is not canonical", chapter.time);
        }
        return;
    }
    if (!read.chapters.isEmpty())
        broken("chapters beside a refusal");
    if (read.refusal) {
        if (read.refusal->text.isEmpty())
            broken("a refusal without text");
        // Unlike an outcome, a refusal may carry line number 0.
        if (read.refusal->line_number < 0 || read.refusal->line_number > lines)
            broken("a refusal of a line the text does not have", read.refusal->text);
    }
}

} // namespace

void check_format(ChapterFormat format, const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ChapterFileRead read = read_chapters_as(format, bytes);
    check_read(read, format_text::line_count(QString::fromUtf8(bytes)) + 1);
    // Refused input and formats without a writer end here, with check_read passed.
    if (!read.ok() || !chapter_format_info(format).writable)
        return;
    // Nothing changed, nothing written differently: in the formats written
    // back into their own text, a list written back as it was read gives the
    // file's text itself.
    const bool kept_text = format == ChapterFormat::YouTube || format == ChapterFormat::FfMetadata
                           || format == ChapterFormat::WebVtt
                           || format == ChapterFormat::PodcastJson
                           || format == ChapterFormat::AudacityLabels;
    // The output is decoded as UTF-8 for the comparison, so sources flagged windows_1252 are left
    // out.
    if (kept_text && !read.source.isNull() && !read.windows_1252) {
        QString back = QString::fromUtf8(write_chapters_back(read.source, read.chapters));
        if (back.startsWith(QChar(0xFEFF)))
            back.remove(0, 1);
        if (back != read.source.text)
            broken("writing back an unchanged list changes the file",
                   read.source.text + QStringLiteral("\n----\n") + back);
    }
    // The first output may differ from the input; only the second must equal the first: input,
    // read, written, read again, rewritten.
    const QByteArray written = write_chapters_as(format, read.chapters);
    const ChapterFileRead again = read_chapters_as(format, written);
    if (!again.ok())
        broken("what the writer wrote is refused", again.refusal ? again.refusal->text : QString());
    const QByteArray rewritten = write_chapters_as(format, again.chapters);
    if (rewritten != written)
        broken("writing what was read back changes the file",
               QString::fromUtf8(written) + QStringLiteral("\n----\n") + QString::fromUtf8(rewritten));
}

void check_recognition(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const qsizetype lines = format_text::line_count(text) + 1;
    const ChapterFileRead read = read_chapters(bytes);
    check_read(read, lines);
    if (read.ok()) {
        if (!read.format)
            broken("chapters read in no format");
        const ChapterFileRead named = read_chapters_as(*read.format, bytes);
        if (!named.ok() || named.chapters != read.chapters)
            broken("the recognised format reads the text otherwise when named",
                   rows(read.chapters) + QStringLiteral("----\n") + rows(named.chapters));
    }
    const ChapterFileRead pasted = read_chapters_from_text(text);
    check_read(pasted, lines);
    // An empty list of names breaks the rule even when the pasted text was refused; a filled one
    // only when it was read.
    if (const auto names = names_only(text); names && (pasted.ok() || names->isEmpty()))
        broken("names only, yet read as chapters");

    // When both readings were refused this list is empty, as check_read ensures, so the fixes also
    // run on no chapters.
    const ChapterList &chapters = read.ok() ? read.chapters : pasted.chapters;
    const qint64 media_ms = 3600000;
    // The result is dropped: this call and the next, without a media length, only have to run
    // through.
    check_compatibility(chapters, media_ms);
    compatibility_summary(check_compatibility(chapters, std::nullopt));
    const ChapterList merged = apply_fix(CompatibilityFix::MergeShortChapters, chapters, media_ms);
    for (const CompatibilityFinding &finding : check_for_youtube(merged, media_ms)) {
        // The first chapter may stay short when nothing follows it.
        if (finding.kind == CompatibilityFinding::Kind::ChapterTooShort && merged.size() > 1)
            broken("a chapter too short after merging", finding.text);
    }
    const ChapterList with_intro = apply_fix(CompatibilityFix::InsertIntro, chapters, media_ms);
    for (const CompatibilityFinding &finding : check_for_mp4(with_intro))
        if (finding.kind == CompatibilityFinding::Kind::NoChapterAtStart)
            broken("no chapter at 0 after inserting one");
    // Each fix starts from the chapters as read, not from an earlier fix's result.
    apply_fix(CompatibilityFix::SortByTime, chapters, media_ms);
    apply_fix(CompatibilityFix::RemovePastEnd, chapters, media_ms);
}

} // namespace sorvane::fuzz
