/*
 * Reads the guides of Kdenlive projects and the markers of Shotcut projects as chapters, and
 * recognises both kinds of file. Each reader first walks the XML to its end, collecting raw texts
 * with their line numbers, and converts times afterwards, because the frame rate may stand
 * anywhere in the document. Every chapter also gets the span of lines it came from, and
 * outcomes_of turns the spans into one outcome per line. XML errors, an unexpected root and
 * unreadable start times refuse the whole file.
 */
#include "core/formats/editor_project_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <cmath>

namespace sorvane {

namespace {

// Kept as a fraction so that rates such as 30000/1001 stay exact.
struct FrameRate {
    qint64 numerator = 0;
    qint64 denominator = 0;
};

std::optional<FrameRate> profile_rate(const QXmlStreamAttributes &attributes)
{
    const auto numerator = format_text::digits_value(attributes.value(QLatin1StringView("frame_rate_num")));
    const auto denominator = format_text::digits_value(attributes.value(QLatin1StringView("frame_rate_den")));
    // Zero is turned down too, as the numerator ends up as a divisor in frames_ms.
    if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0)
        return std::nullopt;
    return FrameRate{*numerator, *denominator};
}

std::optional<qint64> frames_ms(qint64 frames, const FrameRate &rate)
{
    // Seconds are frames * denominator / numerator, hence the swapped order: 50 frames at 25/1 are
    // 2000 ms, 30 frames at 30000/1001 are 1001 ms.
    return format_text::scaled_ms(frames, rate.denominator, rate.numerator);
}

// A chapter's lines in the file: where it starts and where it ends.
struct Span {
    // Both ends count from 1 and are inclusive; a chapter on a single line has first equal to
    // last.
    int first = 0;
    int last = 0;
};

// What became of each line: the chapters' own lines, the rest the file's.
// Chapters that share a line cannot each be shown by it: then no lines,
// and the preview lists the chapters.
QList<ChapterLineOutcome> outcomes_of(const QString &text, const QList<Span> &spans)
{
    QList<ChapterLineOutcome> lines;
    const qsizetype count = format_text::line_count(text);
    lines.reserve(count);
    // Every line starts out belonging to no chapter (-1), which is also how the loop below
    // recognises a line that is still free.
    for (int n = 1; n <= count; ++n)
        lines.append({n, ChapterLineOutcome::Kind::Structure, -1, QString()});
    for (qsizetype chapter = 0; chapter < spans.size(); ++chapter) {
        const Span span = spans[chapter];
        // Testing the first line is enough to find an overlap, because the spans come in document
        // order: a span that runs into an earlier one has its first line inside it. Two guides
        // written on one line end up here.
        if (span.first < 1 || span.first > count || lines[span.first - 1].chapter >= 0)
            return {};
        for (int n = span.first; n <= span.last && n <= count; ++n) {
            lines[n - 1].kind = n == span.first ? ChapterLineOutcome::Kind::Chapter
                                                : ChapterLineOutcome::Kind::Part;
            lines[n - 1].chapter = chapter;
        }
    }
    return lines;
}

// The objects of a JSON array's text, each as the lines it spans counted
// from first_line.
QList<Span> json_object_spans(QStringView json, int first_line)
{
    // A small scanner instead of the JSON parser, since QJsonDocument keeps no line numbers. The
    // caller runs it on text that has already parsed as an array, so brackets are known to
    // balance.
    QList<Span> spans;
    int line = first_line;
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json[i];
        // Tested before the string state, so that the line count stays right whatever surrounds
        // the newline.
        if (c == u'\n') {
            ++line;
            continue;
        }
        if (in_string) {
            // Skips the escaped character, so \" does not end the string. Brackets inside strings
            // must not change the depth.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                in_string = false;
            continue;
        }
        if (c == u'"') {
            in_string = true;
        } else if (c == u'[' || c == u'{') {
            // Depth 1 is the inside of the outer array. The test comes before the increment here
            // and after the decrement below, so both see 1 for a guide's own braces; in [{"a":{}}]
            // the inner pair meets depth 2 and is ignored.
            if (c == u'{' && depth == 1)
                spans.append({line, line});
            ++depth;
        } else if (c == u']' || c == u'}') {
            --depth;
            if (c == u'}' && depth == 1 && !spans.isEmpty())
                spans.last().last = line;
        }
    }
    return spans;
}

ChapterReading xml_refusal(const QXmlStreamReader &xml)
{
    return refused(invalid_line(int(xml.lineNumber()), xml.errorString()));
}

bool is_project_root(QStringView name)
{
    // Shared by the Kdenlive reader and mlt_root_with. The Shotcut reader accepts <mlt> alone.
    return name == QLatin1StringView("mlt") || name == QLatin1StringView("kdenlivedoc");
}

// A JSON number that is a whole count, as a count.
std::optional<qint64> whole_count(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Written as !(number >= 0) so that NaN fails as well. The limit of 9e15 lies below 2^53, up
    // to which a double holds every whole number exactly, and keeps the cast in range. 12.5 fails
    // because its floor is 12.
    if (!(number >= 0) || number > 9e15 || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}

// MLT's time forms: hh:mm:ss.mmm, hh:mm:ss:ff (frames), a frame count.
std::optional<qint64> mlt_time_ms(QStringView text, const std::optional<FrameRate> &rate)
{
    const QStringView time = text.trimmed();
    // The number of colons tells the forms apart: none is a frame count, two a clock time, three a
    // clock time with frames.
    const qsizetype colons = time.count(u':');
    if (colons == 2)
        return format_text::clock_time_ms(time, true);
    // Placed after the clock form, which needs no rate, so markers written as clock times can be
    // read from a project without a usable <profile>.
    if (!rate)
        return std::nullopt;
    if (colons == 0) {
        const auto frames = format_text::digits_value(time);
        return frames ? frames_ms(*frames, *rate) : std::nullopt;
    }
    if (colons == 3) {
        // The part after the last colon counts frames, the rest is a clock time: 00:00:10:12 at 25
        // frames a second is 10000 + 480 = 10480 ms.
        const qsizetype last = time.lastIndexOf(u':');
        const auto clock = format_text::clock_time_ms(time.first(last), true);
        const auto frames = format_text::digits_value(time.sliced(last + 1));
        if (!clock || !frames)
            return std::nullopt;
        const auto frame_ms = frames_ms(*frames, *rate);
        qint64 total = 0;
        if (!frame_ms || qAddOverflow(*clock, *frame_ms, &total))
            return std::nullopt;
        return total;
    }
    return std::nullopt;
}

} // namespace

ChapterReading read_kdenlive_guides(const QString &text)
{
    QXmlStreamReader xml(text);
    std::optional<FrameRate> rate;
    struct JsonGuides {
        QString json;
        int line = 0;
    };
    // All three sources are collected in one pass and the choice is made after it, so their order
    // in the document does not matter. Within a source of JSON guides the first property found is
    // kept.
    std::optional<JsonGuides> sequence_guides;
    std::optional<JsonGuides> document_guides;
    struct OldGuide {
        int line = 0;
        QString time;
        QString comment;
    };
    QList<OldGuide> old_guides;
    bool root_seen = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            return xml_refusal(xml);
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const int line = int(xml.lineNumber());
        if (!root_seen) {
            root_seen = true;
            if (!is_project_root(name))
                return refused(refused_line(QStringLiteral("No Kdenlive project"), line,
                                            QLatin1Char('<') + name.toString() + QLatin1Char('>')));
            continue;
        }
        // A <profile> without a usable rate leaves rate empty, so a later one still gets its turn.
        if (name == QLatin1StringView("profile") && !rate) {
            rate = profile_rate(xml.attributes());
        } else if (name == QLatin1StringView("guide")) {
            old_guides.append({line, xml.attributes().value(QLatin1StringView("time")).toString(),
                               xml.attributes().value(QLatin1StringView("comment")).toString()});
        } else if (name == QLatin1StringView("property")) {
            const QStringView key = xml.attributes().value(QLatin1StringView("name"));
            const bool of_sequence = key == QLatin1StringView("kdenlive:sequenceproperties.guides");
            const bool of_document = key == QLatin1StringView("kdenlive:docproperties.guides");
            if (!of_sequence && !of_document)
                continue;
            // Moves the reader past the closing tag. The line was taken right after the start tag,
            // so it is the line on which the JSON text begins and json_object_spans can count on
            // from it.
            JsonGuides guides{xml.readElementText(), line};
            // Has to be tested before the text is stored, as a failed read can return a part of
            // it.
            if (xml.hasError())
                return xml_refusal(xml);
            if (of_sequence && !sequence_guides)
                sequence_guides = std::move(guides);
            else if (of_document && !document_guides)
                document_guides = std::move(guides);
        }
    }
    if (xml.hasError())
        return xml_refusal(xml);

    ChapterReading reading;
    QList<Span> spans;
    // Presence decides, not content: an empty array in the sequence gives no chapters and does not
    // fall back to the document's guides or the <guide> elements.
    const std::optional<JsonGuides> &json = sequence_guides ? sequence_guides : document_guides;
    if (json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json->json.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return refused(invalid_line(json->line, error.error != QJsonParseError::NoError
                                                        ? error.errorString()
                                                        : QStringLiteral("The guides are no JSON array")));
        const QJsonArray guides = document.array();
        const QList<Span> object_spans = json_object_spans(json->json, json->line);
        // An empty array needs no rate. Every use of *rate in the loop below depends on this test.
        if (!guides.isEmpty() && !rate)
            return refused(refused_line(QStringLiteral("Guides in frames without a frame rate (no "
                                                       "<profile>)"),
                                        json->line, QStringLiteral("<property name=\"%1\">")
                                                        .arg(sequence_guides
                                                                 ? QStringLiteral("kdenlive:sequenceproperties.guides")
                                                                 : QStringLiteral("kdenlive:docproperties.guides"))));
        for (qsizetype i = 0; i < guides.size(); ++i) {
            const int line = i < object_spans.size() ? object_spans[i].first : json->line;
            // An entry that is not an object becomes an empty one here, has no pos, and is refused
            // just below as an invalid time.
            const QJsonObject guide = guides[i].toObject();
            const auto pos = whole_count(guide.value(QLatin1StringView("pos")));
            const auto start = pos ? frames_ms(*pos, *rate) : std::nullopt;
            if (!start)
                return refused(invalid_time(
                    line, QStringLiteral("pos: %1")
                              .arg(guide.value(QLatin1StringView("pos")).toVariant().toString())));
            Chapter chapter{ms_to_time(*start), guide.value(QLatin1StringView("comment")).toString()};
            // Unlike pos, a duration that is missing, zero or unusable does not refuse the file;
            // the chapter just has no end. At 25 frames a second, pos 250 with duration 50 runs
            // from 10000 to 12000 ms.
            if (const auto duration = whole_count(guide.value(QLatin1StringView("duration")));
                duration && *duration > 0) {
                if (const auto length = frames_ms(*duration, *rate)) {
                    qint64 end = 0;
                    if (!qAddOverflow(*start, *length, &end))
                        chapter.end = ms_to_time(end);
                }
            }
            // Whatever is not turned into a time or a title is carried along under its own key, so
            // such fields are not lost with the chapter.
            for (auto it = guide.begin(); it != guide.end(); ++it)
                if (it.key() != QLatin1StringView("pos") && it.key() != QLatin1StringView("comment")
                    && it.key() != QLatin1StringView("duration"))
                    chapter.origin.fields.insert(it.key(), it.value());
            reading.chapters.append(std::move(chapter));
        }
        // Spans pair with guides by position, so a differing count makes the pairing meaningless
        // and the spans are dropped.
        spans = object_spans.size() == guides.size() ? object_spans : QList<Span>();
    } else {
        for (const OldGuide &guide : old_guides) {
            // Seconds, written with the locale's decimal mark in some versions.
            QString time = guide.time.trimmed();
            time.replace(u',', u'.');
            // The text is cut at the mark: "12,5" becomes "12.5", then "12" for the seconds and
            // "5" for the fraction. No mark means 0 ms. These times are in seconds, so no frame
            // rate is needed.
            const qsizetype point = time.indexOf(u'.');
            const auto seconds = format_text::digits_value(point < 0 ? QStringView(time)
                                                                     : QStringView(time).first(point));
            const auto millis = point < 0 ? std::optional<qint64>(0)
                                          : format_text::fraction_ms(QStringView(time).sliced(point + 1));
            const auto ms = seconds && millis ? format_text::clock_ms(0, 0, *seconds, *millis)
                                              : std::nullopt;
            if (!ms)
                return refused(invalid_time(guide.line, guide.time));
            reading.chapters.append(Chapter{ms_to_time(*ms), guide.comment});
            spans.append({guide.line, guide.line});
        }
    }
    // Fails when the spans were dropped above, and the reading then carries no line outcomes. A
    // project without guides passes with 0 on both sides, and its lines are all marked as
    // structure.
    if (spans.size() == reading.chapters.size())
        reading.lines = outcomes_of(text, spans);
    return reading;
}

ChapterReading read_shotcut_markers(const QString &text)
{
    QXmlStreamReader xml(text);
    std::optional<FrameRate> rate;
    struct Marker {
        // The two start with the marker's first line and move to the line of the start or end
        // property once it is met, so that a refused time points to the right place.
        int first_line = 0;
        int last_line = 0;
        QString text, start, end, color;
        int start_line = 0, end_line = 0;
    };
    QList<Marker> markers;
    // Where the reader is: depth of <properties name="shotcut:markers">, and
    // of the marker open in it.
    int depth = 0;
    // Element depth starts at 1 for the root, so -1 matches no element and stands for "not
    // inside".
    int markers_depth = -1;
    int marker_depth = -1;
    bool root_seen = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            return xml_refusal(xml);
        if (token == QXmlStreamReader::EndElement) {
            // Compared before depth is lowered, because the closing element still has the depth it
            // was opened with.
            if (depth == marker_depth) {
                markers.last().last_line = int(xml.lineNumber());
                marker_depth = -1;
            } else if (depth == markers_depth) {
                markers_depth = -1;
            }
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Raised for every start tag, before any test or early continue, to stay in step with the
        // end tags.
        ++depth;
        const QStringView name = xml.name();
        const int line = int(xml.lineNumber());
        if (!root_seen) {
            root_seen = true;
            if (name != QLatin1StringView("mlt"))
                return refused(refused_line(QStringLiteral("No Shotcut project"), line,
                                            QLatin1Char('<') + name.toString() + QLatin1Char('>')));
            continue;
        }
        const QStringView key = xml.attributes().value(QLatin1StringView("name"));
        // As with guides, an unusable <profile> does not block a later one.
        if (name == QLatin1StringView("profile") && !rate) {
            rate = profile_rate(xml.attributes());
        } else if (name == QLatin1StringView("properties") && key == QLatin1StringView("shotcut:markers")
                   && markers_depth < 0) {
            markers_depth = depth;
        } else if (name == QLatin1StringView("properties") && markers_depth > 0
                   && depth == markers_depth + 1) {
            marker_depth = depth;
            markers.append(Marker{line, line, {}, {}, {}, {}, line, line});
        } else if (name == QLatin1StringView("property") && marker_depth > 0
                   && depth == marker_depth + 1) {
            // Copied because key is a view of the reader's data, which the next read may replace.
            const QString field = key.toString();
            const QString value = xml.readElementText();
            // The end tag therefore does not reach the EndElement branch. Without this step depth
            // would stay one too high and the marker's own end would not be recognised.
            --depth; // readElementText read its end
            if (xml.hasError())
                return xml_refusal(xml);
            // marker_depth is set together with the append, so a marker exists here and the last
            // one is the open one.
            Marker &marker = markers.last();
            if (field == QLatin1StringView("text"))
                marker.text = value;
            else if (field == QLatin1StringView("start"))
                marker.start = value, marker.start_line = line;
            else if (field == QLatin1StringView("end"))
                marker.end = value, marker.end_line = line;
            else if (field == QLatin1StringView("color"))
                marker.color = value;
        }
    }
    if (xml.hasError())
        return xml_refusal(xml);
    ChapterReading reading;
    QList<Span> spans;
    for (const Marker &marker : markers) {
        const auto start = mlt_time_ms(marker.start, rate);
        if (!start)
            return refused(invalid_time(marker.start_line, marker.start.trimmed()));
        Chapter chapter{ms_to_time(*start), marker.text};
        // An empty end means no end, while an end that is present but unreadable refuses the file.
        if (!marker.end.trimmed().isEmpty()) {
            const auto end = mlt_time_ms(marker.end, rate);
            if (!end)
                return refused(invalid_time(marker.end_line, marker.end.trimmed()));
            // A point marker has its end at its start and gets no end; the same goes for an end
            // before the start.
            if (*end > *start)
                chapter.end = ms_to_time(*end);
        }
        if (!marker.color.isEmpty())
            chapter.origin.fields.insert(QStringLiteral("color"), marker.color);
        reading.chapters.append(std::move(chapter));
        spans.append({marker.first_line, marker.last_line});
    }
    // No count to compare here, since the loop adds exactly one span per chapter.
    reading.lines = outcomes_of(text, spans);
    return reading;
}

namespace {

bool mlt_root_with(QStringView text, QLatin1StringView mark)
{
    const auto root = format_text::xml_root_element(text);
    // The root is checked first, so a text that merely mentions Kdenlive does not pass.
    if (!root || !is_project_root(root->name))
        return false;
    // A <kdenlivedoc> root is enough by itself. An <mlt> root needs the mark, or a <kdenlivedoc>
    // element further in.
    return root->name == QLatin1StringView("kdenlivedoc") || text.contains(mark)
           || text.contains(QLatin1StringView("<kdenlivedoc"));
}

} // namespace

bool looks_like_kdenlive_project(QStringView text)
{
    return mlt_root_with(text, QLatin1StringView("kdenlive:"));
}

// Independent of the Kdenlive test: an <mlt> document that contains both marks passes both.
bool looks_like_shotcut_project(QStringView text)
{
    const auto root = format_text::xml_root_element(text);
    return root && root->name == QLatin1StringView("mlt") && text.contains(QLatin1StringView("shotcut"));
}

} // namespace sorvane
