/*
 * Turns Matroska XML chapters into a ChapterReading, and a chapter list back into such XML.
 * Reading is one streaming pass that keeps a stack of open elements and collects the atoms of each
 * edition. After the pass one edition is chosen, its atoms are checked and sorted by start time,
 * and then the line outcomes and the chapters are built. That order matters: the outcomes refer to
 * positions after the sort, and building the chapters moves the names out of the atoms. A refusal
 * at any step returns at once, so the chapters collected so far are dropped.
 */
#include "core/formats/matroska_xml_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace sorvane {

namespace {

// H:MM:SS with an optional fraction of a second (up to nanoseconds, or more).
std::optional<qint64> matroska_time_ms(QStringView text)
{
    return format_text::clock_time_ms(text, true);
}

// The optional times tell an absent element from a time of zero; both the rule that the first time
// counts and the check for a missing start rely on this.
struct Atom {
    int line_number = 0;
    int end_line = 0; // of </ChapterAtom>
    // After the sort this is the only trace of where the atom was written.
    qsizetype order = 0; // among the edition's atoms, in the order they are written
    std::optional<qint64> start_ms;
    std::optional<qint64> end_ms;
    bool hidden = false;
    QString uid;
    QString name;
    int displays = 0;
    // Kept apart from name because the first ChapterString may be empty, and even then a later one
    // must not replace it.
    bool named = false;
};

// Nested atoms are flattened into this one vector in the order of their start tags, so a parent
// comes before its children.
struct Edition {
    std::vector<Atom> atoms;
    bool is_default = false;
};

} // namespace

// Every edition is parsed before one is chosen, so a malformed time in any edition refuses the
// text, while a missing ChapterTimeStart matters only in the chosen one.
ChapterReading read_matroska_xml(const QString &text)
{
    QXmlStreamReader xml(text);
    const auto failure = [&] { return refused(invalid_line(int(xml.lineNumber()), xml.errorString())); };
    std::vector<Edition> editions;
    // Indices and not pointers: adding a nested atom can reallocate the vector while its parent is
    // still open. The last index is the innermost open atom.
    std::vector<size_t> open_atoms; // indices in the current edition
    // What each open element is: the ones the chapters are read from, or
    // another (whose content is not looked into).
    enum class Element { Chapters, EditionEntry, ChapterAtom, ChapterDisplay, Other };
    // Holds only elements whose end tag is still to come through the loop; those read whole by
    // text_of never enter it.
    std::vector<Element> open;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            return failure();
        if (token == QXmlStreamReader::EndElement) {
            if (!open.empty()) {
                if (open.back() == Element::ChapterAtom) {
                    editions.back().atoms[open_atoms.back()].end_line = int(xml.lineNumber());
                    open_atoms.pop_back();
                }
                open.pop_back();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Taken before any value is read, because text_of moves the reader on to the end tag,
        // which may be on a later line.
        const int line = int(xml.lineNumber());
        const QStringView name = xml.name();
        const Element parent = open.empty() ? Element::Other : open.back();
        if (open.empty()) {
            if (name != QLatin1StringView("Chapters"))
                return refused(refused_line(QStringLiteral("No Matroska chapters"), line,
                                            QLatin1Char('<') + name.toString() + QLatin1Char('>')));
            open.push_back(Element::Chapters);
            continue;
        }
        // An element that matches no branch is pushed as Other, so its children have Other as
        // parent and match nothing either. A ChapterAtom inside an unknown element is therefore
        // ignored.
        Element element = Element::Other;
        // Child elements inside a value do not raise an error; their text is included. On success
        // the reader stands on the value's end tag.
        const auto text_of = [&]() -> std::optional<QString> {
            QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                return std::nullopt;
            return value;
        };
        if (parent == Element::Chapters && name == QLatin1StringView("EditionEntry")) {
            // Atoms are accepted only below an EditionEntry, so editions.back() is valid wherever
            // it is used further down.
            editions.emplace_back();
            element = Element::EditionEntry;
        } else if ((parent == Element::EditionEntry || parent == Element::ChapterAtom)
                   && name == QLatin1StringView("ChapterAtom")) {
            Edition &edition = editions.back();
            open_atoms.push_back(edition.atoms.size());
            edition.atoms.push_back(Atom{});
            edition.atoms.back().line_number = line;
            edition.atoms.back().order = qsizetype(edition.atoms.size() - 1);
            element = Element::ChapterAtom;
        } else if (parent == Element::ChapterAtom && name == QLatin1StringView("ChapterDisplay")) {
            ++editions.back().atoms[open_atoms.back()].displays;
            element = Element::ChapterDisplay;
        } else if (parent == Element::ChapterAtom || parent == Element::ChapterDisplay
                   || parent == Element::EditionEntry) {
            const bool is_start = name == QLatin1StringView("ChapterTimeStart");
            const bool is_end = name == QLatin1StringView("ChapterTimeEnd");
            const bool is_hidden = name == QLatin1StringView("ChapterFlagHidden");
            const bool is_uid = name == QLatin1StringView("ChapterUID");
            const bool is_string = name == QLatin1StringView("ChapterString");
            const bool is_default = name == QLatin1StringView("EditionFlagDefault");
            // A name counts only under its proper parent: a ChapterString directly in a
            // ChapterAtom is skipped, for example.
            const bool wanted = parent == Element::ChapterAtom
                                    ? (is_start || is_end || is_hidden || is_uid)
                                    : parent == Element::ChapterDisplay ? is_string : is_default;
            if (wanted) {
                const auto value = text_of();
                if (!value)
                    return failure();
                if (parent == Element::EditionEntry) {
                    // A repeated flag overwrites the earlier one, unlike the times, where the
                    // first is kept.
                    editions.back().is_default = value->trimmed() == QLatin1StringView("1");
                    continue;
                }
                // For a ChapterString the parent is the ChapterDisplay, but displays are not in
                // open_atoms, so the last index is still the atom that owns it.
                Atom &atom = editions.back().atoms[open_atoms.back()];
                // A second ChapterTimeStart falls through all the branches unparsed, so even a
                // malformed one is not refused.
                if (is_start && !atom.start_ms) {
                    atom.start_ms = matroska_time_ms(*value);
                    if (!atom.start_ms)
                        return refused(invalid_time(line, value->trimmed()));
                } else if (is_end && !atom.end_ms) {
                    atom.end_ms = matroska_time_ms(*value);
                    if (!atom.end_ms)
                        return refused(invalid_time(line, value->trimmed()));
                } else if (is_hidden) {
                    atom.hidden = value->trimmed() == QLatin1StringView("1");
                } else if (is_uid) {
                    atom.uid = value->trimmed();
                } else if (is_string && atom.displays == 1 && !atom.named) {
                    atom.name = *value;
                    atom.named = true;
                }
                // The end tag is already consumed, so pushing the element would leave the stack
                // one too deep for the rest of the text.
                continue; // read to its end
            }
        }
        open.push_back(element);
    }
    if (xml.hasError())
        return failure();
    // A <Chapters> root without editions is an empty reading without line outcomes, not a refusal.
    if (editions.empty())
        return ChapterReading{};
    auto chosen = std::find_if(editions.begin(), editions.end(),
                               [](const Edition &edition) { return edition.is_default; });
    if (chosen == editions.end())
        chosen = editions.begin();
    std::vector<Atom> &atoms = chosen->atoms;
    // Must come before the sort, whose comparison dereferences start_ms.
    for (const Atom &atom : atoms)
        if (!atom.start_ms)
            return refused(refused_line(QStringLiteral("Chapter without ChapterTimeStart"),
                                        atom.line_number, QStringLiteral("<ChapterAtom>")));
    std::stable_sort(atoms.begin(), atoms.end(),
                     [](const Atom &a, const Atom &b) { return *a.start_ms < *b.start_ms; });
    ChapterReading reading;
    // What became of each line: an atom's lines are part of its chapter (a
    // nested atom's of its own), its <ChapterAtom> line starts it; the
    // other editions are kept, not read.
    reading.lines.reserve(format_text::line_count(text));
    // Makes one outcome per line, so line n sits at index n - 1, as paint expects.
    format_text::for_each_line(text, [&](int number, QStringView) {
        reading.lines.append(
            ChapterLineOutcome{number, ChapterLineOutcome::Kind::Structure, -1, QString()});
        return true;
    });
    // The range is clamped to the lines that exist, and a later call overwrites an earlier one, so
    // the order of the calls below decides who owns a line.
    const auto paint = [&](int first, int last, ChapterLineOutcome::Kind kind, qsizetype chapter) {
        for (int n = std::max(first, 1); n <= last && n <= reading.lines.size(); ++n) {
            reading.lines[n - 1].kind = kind;
            reading.lines[n - 1].chapter = chapter;
        }
    };
    for (const Edition &edition : editions)
        if (&edition != &*chosen)
            for (const Atom &atom : edition.atoms)
                paint(atom.line_number, atom.end_line, ChapterLineOutcome::Kind::Prose, -1);
    // The inverse of the sort, from written place to sorted position. Atoms written at 20 s, 30 s
    // and 10 s are sorted with orders 2, 0, 1, which gives by_order 1, 2, 0.
    std::vector<qsizetype> by_order(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
        by_order[size_t(atoms[i].order)] = qsizetype(i);
    for (const qsizetype chapter : by_order) {
        const Atom &atom = atoms[size_t(chapter)];
        paint(atom.line_number, atom.end_line, ChapterLineOutcome::Kind::Part, chapter);
        paint(atom.line_number, atom.line_number, ChapterLineOutcome::Kind::Chapter, chapter);
    }
    reading.chapters.reserve(qsizetype(atoms.size()));
    for (Atom &atom : atoms) {
        Chapter chapter{ms_to_time(*atom.start_ms), std::move(atom.name)};
        if (atom.end_ms)
            chapter.end = ms_to_time(*atom.end_ms);
        chapter.hidden = atom.hidden;
        // The written place, which differs from the index in reading.chapters when the atoms were
        // not in time order.
        chapter.origin.index = atom.order;
        if (!atom.uid.isEmpty())
            chapter.origin.fields.insert(QStringLiteral("ChapterUID"), atom.uid);
        reading.chapters.append(std::move(chapter));
    }
    return reading;
}

QString matroska_xml::time_text(qint64 ms)
{
    // The clock text ends in milliseconds, so six zeros fill it up to nine digits: 94500 ms
    // becomes 00:01:34.500000000.
    return format_text::clock_text(ms) + QStringLiteral("000000");
}

QByteArray write_matroska_xml(const ChapterList &chapters, const ChapterWriteOptions &)
{
    const auto timed = format_text::timed_in_order(chapters);
    QByteArray bytes;
    bytes.reserve(qsizetype(timed.size()) * 256 + 128);
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Chapters"));
    xml.writeStartElement(QStringLiteral("EditionEntry"));
    for (const auto &chapter : timed) {
        const Chapter &source = *chapter.chapter;
        xml.writeStartElement(QStringLiteral("ChapterAtom"));
        // The key alone is not enough: the fields are read as Matroska data only when the origin's
        // format says so. Other chapters get no ChapterUID.
        if (source.origin.format == QLatin1StringView("mkvxml")
            && source.origin.fields.contains(QLatin1StringView("ChapterUID")))
            xml.writeTextElement(QStringLiteral("ChapterUID"),
                                 source.origin.fields.value(QLatin1StringView("ChapterUID")).toString());
        xml.writeTextElement(QStringLiteral("ChapterTimeStart"), matroska_xml::time_text(chapter.ms));
        // An end that does not convert to milliseconds is left out.
        if (const auto end = time_to_ms(source.end))
            xml.writeTextElement(QStringLiteral("ChapterTimeEnd"), matroska_xml::time_text(*end));
        if (source.hidden)
            xml.writeTextElement(QStringLiteral("ChapterFlagHidden"), QStringLiteral("1"));
        xml.writeStartElement(QStringLiteral("ChapterDisplay"));
        // XML 1.0 forbids most control characters even when escaped, so the name is made fit
        // before it is written.
        xml.writeTextElement(QStringLiteral("ChapterString"), format_text::fit_for_xml(chapter.name));
        xml.writeTextElement(QStringLiteral("ChapterLanguage"), QStringLiteral("und"));
        // Closes the ChapterDisplay, and the next call the ChapterAtom; EditionEntry and Chapters
        // stay open until writeEndDocument closes them.
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return bytes;
}

bool looks_like_matroska_xml(QStringView text)
{
    // Only the root element is looked at, so text accepted here can still be refused by the
    // reader.
    const auto root = format_text::xml_root_element(text);
    return root && root->name == QLatin1StringView("Chapters");
}

} // namespace sorvane
