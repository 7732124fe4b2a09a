/*
 * Converts between JSON chapters with times in seconds and Chapter values with times to the
 * millisecond. What a Chapter cannot express is put in its origin's fields by the reader, and
 * chapter_object starts from those fields and lays the edited values over them, so such data
 * survives a round trip. Qt's parsed values carry no positions, so a refusal finds its line by
 * scanning the same UTF-8 bytes again.
 */
#include "core/formats/podcast_json_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// The line of the byte at offset in UTF-8 text.
int line_at(const QByteArray &utf8, qsizetype offset)
{
    int line = 1;
    const qsizetype end = std::min(offset, utf8.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (utf8[i] == '\n' || (utf8[i] == '\r' && (i + 1 >= utf8.size() || utf8[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// The line where element index of the top-level "chapters" array starts, in
// JSON that parses; 1 when it is not found. Only the error path scans for it.
int chapter_line(const QByteArray &utf8, qsizetype index)
{
    // 1 inside the root object, 2 inside a value directly under it. The count holds because the
    // text has already parsed, so brackets balance and strings are closed.
    int depth = 0;
    bool in_chapters = false; // inside the array, at depth 2
    qsizetype element = -1;
    // Set after the opening bracket and after each comma of the array, cleared at the next byte
    // that is not white space.
    bool expect_element = false;
    QByteArray last_key;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        // Tested before the byte is handled, because an element's own "{" would raise the depth to
        // 3. The "]" of an empty array is no element.
        if (in_chapters && depth == 2 && expect_element && c != ']') {
            expect_element = false;
            if (++element == index)
                return line_at(utf8, i);
        }
        if (c == '"') {
            const qsizetype start = i + 1;
            // Skips the string whole, so brackets and commas in it do not count. A backslash takes
            // the next byte with it, so an escaped quote does not end the string.
            for (++i; i < utf8.size() && utf8[i] != '"'; ++i)
                if (utf8[i] == '\\')
                    ++i;
            // This also catches string values at depth 1, but the next key replaces them before
            // another array can open.
            if (depth == 1)
                last_key = utf8.mid(start, i - start);
        } else if (c == '{' || c == '[') {
            ++depth;
            if (depth == 2 && c == '[' && last_key == "chapters") {
                in_chapters = true;
                expect_element = true;
            }
        } else if (c == '}' || c == ']') {
            if (depth == 2)
                in_chapters = false;
            --depth;
        } else if (c == ',' && in_chapters && depth == 2) {
            expect_element = true;
        }
    }
    return 1;
}

// What a JSON value looks like in the file, for a refusal.
QString shown(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("(none)");
    if (value.isString())
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    if (value.isObject() || value.isArray()) {
        const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject())
                                                        : QJsonDocument(value.toArray());
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    // QJsonDocument takes only an object or an array at the top, so a plain value is wrapped in an
    // array and the brackets are cut off again: [94.5] gives 94.5.
    const QJsonArray wrapped{value};
    const QByteArray json = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

ChapterReading read_podcast_json(QStringView text)
{
    // Every offset used for a line number refers to these bytes, so the same array goes to the
    // parser and to the scans.
    const QByteArray utf8 = format_text::without_bom(text).toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        return refused(invalid_line(line_at(utf8, error.offset), error.errorString()));
    const QJsonValue list = document.object().value(QLatin1StringView("chapters"));
    if (!document.isObject() || !list.isArray())
        return refused(refused_line(QStringLiteral("No \"chapters\" list"), 1,
                                    QString::fromUtf8(utf8.first(utf8.indexOf('\n') < 0
                                                                     ? utf8.size()
                                                                     : utf8.indexOf('\n')))
                                        .trimmed()));
    const QJsonArray array = list.toArray();
    ChapterReading reading;
    reading.chapters.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue entry = array.at(i);
        const QJsonObject chapter = entry.toObject();
        // toObject gives an empty object for any other type, so the type is checked before a field
        // is read.
        if (!entry.isObject())
            return refused(invalid_line(chapter_line(utf8, i), shown(entry)));
        const QJsonValue start = chapter.value(QLatin1StringView("startTime"));
        // A missing startTime or one given as a string, such as "94", is refused below by
        // isDouble.
        const double seconds = start.toDouble(-1);
        // Up to some 290,000 years: the milliseconds fit 64 bits.
        if (!start.isDouble() || !std::isfinite(seconds) || seconds < 0 || seconds > 9.2e12)
            return refused(invalid_time(chapter_line(utf8, i),
                                        QStringLiteral("startTime: ") + shown(start)));
        const QJsonValue title = chapter.value(QLatin1StringView("title"));
        // A missing or null title gives an empty name; any other type that is not text is refused.
        if (!title.isUndefined() && !title.isString() && !title.isNull())
            return refused(refused_line(QStringLiteral("Title that is no text"),
                                        chapter_line(utf8, i), shown(title)));
        // Rounds and does not truncate, as a decimal fraction is rarely exact in binary: 94.5006
        // becomes 94501 ms.
        Chapter read{ms_to_time(std::llround(seconds * 1000)), title.toString()};
        // Only a literal false hides the chapter; null, 0 or a missing key does not.
        read.hidden = chapter.value(QLatin1StringView("toc")) == QJsonValue(false);
        const QJsonValue end = chapter.value(QLatin1StringView("endTime"));
        // Unlike a bad startTime, an unusable endTime is not refused: the end stays empty and the
        // loop below keeps the value.
        if (end.isDouble() && std::isfinite(end.toDouble()) && end.toDouble() >= 0
            && end.toDouble() <= 9.2e12)
            read.end = ms_to_time(std::llround(end.toDouble() * 1000));
        read.url = chapter.value(QLatin1StringView("url")).toString();
        read.image = chapter.value(QLatin1StringView("img")).toString();
        // What Sorvane does not edit ("location", "toc": true, a link of
        // another shape) stays with the chapter.
        for (auto it = chapter.begin(); it != chapter.end(); ++it) {
            // Must run after end and hidden are set, since it tests what they took up. "endTime":
            // "90" is kept here as it was, while a null endTime is dropped.
            if (!podcast_json::is_edited_key(it.key())
                || (it.key() == QLatin1StringView("endTime") && read.end.isEmpty() && !it->isNull())
                || ((it.key() == QLatin1StringView("url") || it.key() == QLatin1StringView("img"))
                    && !it->isString())
                || (it.key() == QLatin1StringView("toc") && !read.hidden))
                read.origin.fields.insert(it.key(), it.value());
        }
        reading.chapters.append(std::move(read));
    }
    return reading;
}

bool podcast_json::is_edited_key(QStringView key)
{
    // The comparison is case-sensitive, so "Title" counts as a foreign key and is kept in the
    // origin.
    for (const char *edited : {"startTime", "title", "endTime", "url", "img", "toc"})
        if (key == QLatin1StringView(edited))
            return true;
    return false;
}

QJsonValue podcast_json::seconds_value(const QString &time)
{
    const auto ms = time_to_ms(time);
    if (!ms)
        return QJsonValue();
    // 94000 ms gives the integer 94, and 94500 ms gives 94.5.
    if (*ms % 1000 == 0)
        return QJsonValue(qint64(*ms / 1000));
    return QJsonValue(double(*ms) / 1000);
}

QJsonObject podcast_json::chapter_object(const Chapter &chapter)
{
    QJsonObject entry;
    // Fields from another format, such as a ChapterUID, must not end up in the JSON.
    if (chapter.origin.format == QLatin1StringView("json"))
        entry = chapter.origin.fields;
    entry.insert(QLatin1StringView("startTime"), seconds_value(chapter.time));
    // An empty name does not overwrite a title among the origin's fields; without one, an empty
    // title is written.
    if (!chapter.name.isEmpty() || !entry.contains(QLatin1StringView("title")))
        entry.insert(QLatin1StringView("title"), chapter.name);
    // Without a readable end nothing is inserted, so an endTime the reader could not use goes back
    // out unchanged. The url and img below work the same way.
    if (const QJsonValue end = seconds_value(chapter.end); !end.isNull())
        entry.insert(QLatin1StringView("endTime"), end);
    if (!chapter.url.isEmpty())
        entry.insert(QLatin1StringView("url"), chapter.url);
    if (!chapter.image.isEmpty())
        entry.insert(QLatin1StringView("img"), chapter.image);
    // For a visible chapter nothing is inserted, so a "toc": true from the origin stays.
    if (chapter.hidden)
        entry.insert(QLatin1StringView("toc"), false);
    return entry;
}

QByteArray write_podcast_json(const ChapterList &chapters, const ChapterWriteOptions &)
{
    ChapterList sorted = chapters;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Chapter &a, const Chapter &b) {
        // A time that does not read sorts as 0, and the stable sort keeps chapters with equal
        // times in list order.
        return time_to_ms(a.time).value_or(0) < time_to_ms(b.time).value_or(0);
    });
    QJsonArray list;
    for (const Chapter &chapter : sorted)
        list.append(podcast_json::chapter_object(chapter));
    // QJsonObject keeps its keys sorted, so "chapters" is written before "version" whatever the
    // order of these inserts.
    QJsonObject root;
    root.insert(QLatin1StringView("version"), QStringLiteral("1.2"));
    root.insert(QLatin1StringView("chapters"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool looks_like_podcast_json(QStringView text)
{
    // A cheap text match without parsing, so broken JSON can pass here and be refused by the
    // reader.
    const QStringView body = format_text::without_bom(text).trimmed();
    return body.startsWith(u'{') && body.contains(QLatin1StringView("\"chapters\""));
}

} // namespace sorvane
