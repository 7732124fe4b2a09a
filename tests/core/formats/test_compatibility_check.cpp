/*
 * Runs the checks for YouTube, MP4 and media length over small chapter lists and compares the
 * findings, their message texts and the one-line summary with fixed expectations. Lists are built
 * from plain seconds and findings are boiled down to short strings, so an expected result fits on
 * one line. The later tests apply the fixes and look at which chapters are left; the merge test
 * also feeds its result back into the YouTube check, so the fix and the check must agree on what
 * counts as too short.
 */
#include "test_helpers.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/compatibility_check.h"
#include "core/mp4/mp4_chapter_rules.h"

#include <QTest>

using namespace sorvane;
using namespace sorvane::testing;

using Kind = CompatibilityFinding::Kind;

namespace {

// Chapters "A", "B", ... at the given seconds (a fraction allowed).
ChapterList at_seconds(const QList<double> &seconds)
{
    // Names follow list order, not time order, so a letter tells where a chapter stood before a
    // fix sorted or removed anything.
    ChapterList chapters;
    char name = 'A';
    // The cast drops whatever is left below a millisecond: 0.9 becomes 900 ms.
    for (const double s : seconds)
        chapters.append(Chapter{ms_to_time(qint64(s * 1000)), QString(QLatin1Char(name++))});
    return chapters;
}

// "kind@chapter" per finding, with "+fix" when it has one and "(advice)".
QStringList described(const QList<CompatibilityFinding> &findings)
{
    // Indexed by the integer value of Kind, so the entries must stay in the order of that enum. A
    // kind added or moved there needs the same change here.
    static const char *kinds[] = {"start", "few", "short", "order", "many", "long", "same", "end"};
    QStringList result;
    for (const CompatibilityFinding &finding : findings) {
        // The chapter is a zero-based index, while the message texts count from 1. It is -1 when a
        // finding concerns the list as a whole.
        QString text = QStringLiteral("%1@%2").arg(QLatin1String(kinds[int(finding.kind)])).arg(finding.chapter);
        if (finding.fix != CompatibilityFix::None)
            text += QStringLiteral("+fix");
        if (finding.advice)
            text += QStringLiteral("(advice)");
        result.append(text);
    }
    return result;
}

QStringList names(const ChapterList &chapters)
{
    QStringList result;
    for (const Chapter &chapter : chapters)
        result.append(chapter.name);
    return result;
}

} // namespace

// Qt Test calls the private slots itself. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The class has no fields, so no test depends on what
// another left behind.
class TestCompatibilityCheck : public QObject {
    Q_OBJECT

private slots:
    void youtube_data()
    {
        // The column names and types must match the QFETCH lines in youtube().
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<qint64>("media_ms"); // -1: unknown
        QTest::addColumn<QStringList>("findings");

        QTest::newRow("fits") << QList<double>{0, 10, 20} << qint64(30000) << QStringList();
        QTest::newRow("within the first second is 0:00")
            << QList<double>{0.9, 11, 21} << qint64(-1) << QStringList();
        QTest::newRow("no chapter at 0:00") << QList<double>{5, 20, 40} << qint64(-1)
                                            << QStringList{"start@0+fix"};
        QTest::newRow("two chapters") << QList<double>{0, 30} << qint64(-1)
                                      << QStringList{"few@-1"};
        // With no first chapter to point at, the start finding carries -1 but still offers its
        // fix. Too few chapters has no fix, here or in the row above.
        QTest::newRow("empty") << QList<double>{} << qint64(-1)
                               << QStringList{"start@-1+fix", "few@-1"};
        // A and B show both sides of the limit: exactly 10 s passes, 5 s does not.
        QTest::newRow("one too short") << QList<double>{0, 10, 15, 30} << qint64(-1)
                                       << QStringList{"short@1+fix"};
        QTest::newRow("the last too short, with the media's length")
            << QList<double>{0, 10, 20} << qint64(25000) << QStringList{"short@2+fix"};
        QTest::newRow("the last unmeasured without it")
            << QList<double>{0, 10, 20} << qint64(-1) << QStringList();
        // B lasts 0 s and is the one reported; C runs on to 30 s and fits.
        QTest::newRow("two at one time") << QList<double>{0, 10, 10, 30} << qint64(-1)
                                         << QStringList{"short@1+fix"};
        // In list order B would run backwards from 20 s to 10 s. Sorted, the starts are 0, 10 and
        // 20 s, so no chapter is short and the order is the sole finding.
        QTest::newRow("out of order, measured in time order")
            << QList<double>{0, 20, 10} << qint64(-1) << QStringList{"order@2+fix"};
    }

    void youtube()
    {
        QFETCH(QList<double>, seconds);
        QFETCH(qint64, media_ms);
        QFETCH(QStringList, findings);
        // The table's -1 becomes an empty optional, which is how the check is told that the length
        // is unknown.
        const auto media = media_ms < 0 ? std::nullopt : std::optional<qint64>(media_ms);
        const auto found = check_for_youtube(at_seconds(seconds), media);
        QCOMPARE(described(found), findings);
        for (const CompatibilityFinding &finding : found)
            QCOMPARE(finding.target, CompatibilityTarget::YouTube);
    }

    void youtube_texts()
    {
        const auto found = check_for_youtube(at_seconds({62, 67, 90}), std::nullopt);
        // A failed QCOMPARE leaves the test function, so the size is compared before the findings
        // are indexed.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].text, QStringLiteral("The first chapter starts at 1:02; YouTube shows "
                                               "chapters only for a list that starts at 0:00."));
        QCOMPARE(found[1].text, QStringLiteral("Chapter 1 “A” lasts 5 s; YouTube needs every "
                                               "chapter to last at least 10 s."));
    }

    void mp4()
    {
        QCOMPARE(described(check_for_mp4(at_seconds({0, 10}))), QStringList());
        // One millisecond is enough for a finding here, unlike the YouTube check, which accepts a
        // start at 0.9 s. It is marked as advice.
        QCOMPARE(described(check_for_mp4(at_seconds({0.001, 10}))),
                 QStringList{"start@0+fix(advice)"});

        // One chapter over the limit gives a finding, and removing it lands exactly on the limit,
        // which passes. The times differ because equal ones would add findings of their own; equal
        // names do not.
        ChapterList many;
        for (int i = 0; i < MP4_MAX_CHAPTERS + 1; ++i)
            many.append(Chapter{ms_to_time(i * 1000), QStringLiteral("x")});
        QCOMPARE(described(check_for_mp4(many)), QStringList{"many@-1"});
        many.removeLast();
        QCOMPARE(described(check_for_mp4(many)), QStringList());

        ChapterList named = at_seconds({0, 10, 20, 20});
        named[1].name = QString(255, QLatin1Char('a'));     // 255 bytes: kept
        // The limit counts UTF-8 bytes, not characters: 128 characters of two bytes each make 256.
        named[2].name = QString(128, QChar(0x00E9));         // 256 bytes in UTF-8
        const auto found = check_for_mp4(named);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. Of two chapters at one time, the later in the list is reported.
        QCOMPARE(described(found), (QStringList{"long@2", "same@3"}));
        QCOMPARE(found[0].text, QStringLiteral("The name of chapter 3 is 256 bytes long in UTF-8; "
                                               "an MP4 file keeps at most 255."));
        QCOMPARE(found[1].text, QStringLiteral("Chapters 3 and 4 both start at 00:00:20.000; an "
                                               "MP4 file keeps one chapter per time."));
    }

    void media_end()
    {
        // A start exactly at the end counts as past it: 59.999 s passes, 60 s does not.
        const auto found = check_against_media(at_seconds({0, 59.999, 60, 70}), 60000);
        QCOMPARE(described(found), (QStringList{"end@2+fix", "end@3+fix"}));
        QCOMPARE(found[0].text, QStringLiteral("Chapter 3 “C” starts at 00:01:00.000, at or past "
                                               "the end of the media (00:01:00.000)."));
        // Only with a known length; YouTube then measures the last chapter
        // to the end too.
        QCOMPARE(described(check_compatibility(at_seconds({0, 10, 20, 70}), std::nullopt)),
                 QStringList());
        // C now lasts 50 s, but D starts at 70 s, after the end at 60 s, so it is reported both as
        // too short and as past the end.
        QCOMPARE(described(check_compatibility(at_seconds({0, 10, 20, 70}), 60000)),
                 (QStringList{"short@3+fix", "end@3+fix"}));
    }

    void summary()
    {
        // The media part is left out when it has nothing to report, even though the length is
        // known.
        QCOMPARE(compatibility_summary(check_compatibility(at_seconds({0, 10, 20}), 30000)),
                 QStringLiteral("YouTube: fits · MP4: fits"));
        // The three short ones are A (2 s), B (1 s) and E, which starts at 50 s, after the end at
        // 45 s. D lasts exactly 10 s and is not counted.
        QCOMPARE(compatibility_summary(check_compatibility(at_seconds({3, 5, 6, 40, 50}), 45000)),
                 QStringLiteral("YouTube: needs a chapter at 0:00, 3 chapters shorter than 10 s · "
                                "MP4: no chapter at 0 (recommended) · Media: 1 chapter at or past "
                                "the end"));
    }

    void intro_at_start()
    {
        QCOMPARE(chapter_rows(with_intro_at_start(at_seconds({5, 20}))),
                 (QStringList{"00:00:00.000|Intro", "00:00:05.000|A", "00:00:20.000|B"}));
        // A list that already starts at 0 comes back unchanged, without a second chapter there.
        QCOMPARE(with_intro_at_start(at_seconds({0, 20})), at_seconds({0, 20}));
    }

    void merging_short_chapters_data()
    {
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<qint64>("media_ms"); // -1: unknown
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("fits already") << QList<double>{0, 10, 20} << qint64(-1)
                                      << QStringList{"A", "B", "C"};
        // C goes into B, which is still short and goes into A.
        QTest::newRow("short ones in a row")
            << QList<double>{0, 20, 25, 28, 60} << qint64(-1) << QStringList{"A", "D", "E"};
        // C lasts 5 s and goes into B. B then runs from 20 to 30 s, exactly 10 s, and stays.
        QTest::newRow("a short one measured to the next that stays")
            << QList<double>{0, 20, 25, 30, 60} << qint64(-1) << QStringList{"A", "B", "D", "E"};
        // A has nothing before it to go into. Taking in B brings it to 8 s, still short, so it
        // takes in C as well, although C alone lasts 22 s.
        QTest::newRow("a short first takes in the ones after it")
            << QList<double>{0, 5, 8, 30} << qint64(-1) << QStringList{"A", "D"};
        QTest::newRow("the last, with the media's length")
            << QList<double>{0, 20, 35} << qint64(40000) << QStringList{"A", "B"};
        QTest::newRow("the last kept without it") << QList<double>{0, 20, 35} << qint64(-1)
                                                  << QStringList{"A", "B", "C"};
    }

    void merging_short_chapters()
    {
        QFETCH(QList<double>, seconds);
        QFETCH(qint64, media_ms);
        QFETCH(QStringList, kept);
        const auto media = media_ms < 0 ? std::nullopt : std::optional<qint64>(media_ms);
        // The same length goes to the fix and to the check below; otherwise the two could judge
        // the last chapter differently.
        const ChapterList merged =
            apply_fix(CompatibilityFix::MergeShortChapters, at_seconds(seconds), media);
        QCOMPARE(names(merged), kept);
        // What the fix leaves, YouTube finds no chapter too short in.
        for (const CompatibilityFinding &finding : check_for_youtube(merged, media))
            QVERIFY2(finding.kind != Kind::ChapterTooShort, qPrintable(finding.text));
    }

    void other_fixes()
    {
        // By time the order is B (0 s), D (10 s), A (20 s), C (70 s).
        const ChapterList list = at_seconds({20, 0, 70, 10});
        QCOMPARE(names(apply_fix(CompatibilityFix::SortByTime, list, std::nullopt)),
                 (QStringList{"B", "D", "A", "C"}));
        // The fix gets the unsorted list, yet its result is expected in time order. C starts
        // exactly at the end and is removed.
        QCOMPARE(names(apply_fix(CompatibilityFix::RemovePastEnd, list, 70000)),
                 (QStringList{"B", "D", "A"}));
        QCOMPARE(fix_label(CompatibilityFix::InsertIntro), QStringLiteral("Insert “Intro” at 0:00"));
    }

    // "Check…": an Intro inserted before a chapter 5 s in, then the merge of
    // short chapters: the user's chapter stays, at 0:00; the placeholder goes.
    void merge_keeps_the_users_chapter_over_an_inserted_intro()
    {
        const ChapterList list{{"00:00:05.000", "Welcome"}, {"00:01:00.000", "A"}, {"00:02:00.000", "B"}};
        const ChapterList with_intro = apply_fix(CompatibilityFix::InsertIntro, list, std::nullopt);
        QCOMPARE(with_intro.size(), 4);
        // The Intro lasts 5 s. By the rule for a short first chapter it would swallow Welcome, so
        // this case must come out the other way round.
        const ChapterList merged = apply_fix(CompatibilityFix::MergeShortChapters, with_intro, 180000);
        QCOMPARE(merged, (ChapterList{{"00:00:00.000", "Welcome"}, {"00:01:00.000", "A"},
                                      {"00:02:00.000", "B"}}));
        // A first chapter of the user's own still takes in the short ones after it.
        const ChapterList own{{"00:00:00.000", "Cold open"}, {"00:00:05.000", "Title"}, {"00:01:00.000", "A"}};
        // Cold open is just as short as the Intro above, but here the first chapter keeps its name
        // and Title goes.
        QCOMPARE(apply_fix(CompatibilityFix::MergeShortChapters, own, 180000),
                 (ChapterList{{"00:00:00.000", "Cold open"}, {"00:01:00.000", "A"}}));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class, because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestCompatibilityCheck)
#include "test_compatibility_check.moc"
