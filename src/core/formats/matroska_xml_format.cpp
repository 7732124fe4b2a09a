#include "core/formats/matroska_xml_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace sorvane {

namespace {

using format_text::digits_value;

enum class Element { Chapters, EditionEntry, ChapterAtom, ChapterDisplay, Other };

Element element_of(QStringView name)
{
    if (name == QLatin1StringView("ChapterAtom"))
        return Element::ChapterAtom;
    if (name == QLatin1StringView("ChapterDisplay"))
        return Element::ChapterDisplay;
    if (name == QLatin1StringView("EditionEntry"))
        return Element::EditionEntry;
    if (name == QLatin1StringView("Chapters"))
        return Element::Chapters;
    return Element::Other;
}

// H:MM:SS with an optional fraction of a second (up to nanoseconds, or more).
std::optional<qint64> matroska_time_ms(QStringView text)
{
    return format_text::clock_time_ms(text, true);
}

struct Atom {
    int line_number = 0;
    std::optional<qint64> start_ms;
    QString name;
    int displays = 0;
    bool named = false;
};

struct Edition {
    std::vector<Atom> atoms;
    bool is_default = false;
};

} // namespace

ChapterReading read_matroska_xml(const QString &text)
{
    QXmlStreamReader xml(text);
    std::vector<Element> open;        // the elements the reader is in
    std::vector<size_t> open_atoms;   // indices in the current edition
    std::vector<Edition> editions;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!open.empty()) {
                if (open.back() == Element::ChapterAtom)
                    open_atoms.pop_back();
                open.pop_back();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const int line = int(xml.lineNumber());
        const QStringView name = xml.name();
        const Element parent = open.empty() ? Element::Other : open.back();
        if (open.empty() && name != QLatin1StringView("Chapters"))
            return refused(refused_line(QStringLiteral("No Matroska chapters"), line,
                                        QLatin1Char('<') + name.toString() + QLatin1Char('>')));
        Element element = element_of(name);
        if (parent == Element::Chapters && element == Element::EditionEntry) {
            editions.emplace_back();
        } else if ((parent == Element::EditionEntry || parent == Element::ChapterAtom)
                   && element == Element::ChapterAtom) {
            open_atoms.push_back(editions.back().atoms.size());
            editions.back().atoms.push_back(Atom{line, std::nullopt, QString(), 0, false});
        } else if (parent == Element::ChapterAtom && element == Element::ChapterDisplay) {
            ++editions.back().atoms[open_atoms.back()].displays;
        } else if (parent == Element::ChapterAtom && name == QLatin1StringView("ChapterTimeStart")) {
            Atom &atom = editions.back().atoms[open_atoms.back()];
            const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                break;
            if (!atom.start_ms) {
                atom.start_ms = matroska_time_ms(value);
                if (!atom.start_ms)
                    return refused(invalid_time(line, value.trimmed()));
            }
            continue; // the element is read to its end
        } else if (parent == Element::ChapterDisplay && name == QLatin1StringView("ChapterString")) {
            Atom &atom = editions.back().atoms[open_atoms.back()];
            const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                break;
            if (atom.displays == 1 && !atom.named) {
                atom.name = value;
                atom.named = true;
            }
            continue;
        } else if (parent == Element::EditionEntry
                   && name == QLatin1StringView("EditionFlagDefault")) {
            const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                break;
            editions.back().is_default = value.trimmed() == QLatin1StringView("1");
            continue;
        } else if (!open.empty()) {
            // Anything else is not looked into: its atoms are no chapters.
            element = Element::Other;
        }
        open.push_back(element);
    }
    if (xml.hasError())
        return refused(invalid_line(int(xml.lineNumber()), xml.errorString()));
    if (editions.empty())
        return ChapterReading{};
    auto chosen = std::find_if(editions.begin(), editions.end(),
                               [](const Edition &edition) { return edition.is_default; });
    if (chosen == editions.end())
        chosen = editions.begin();
    std::vector<Atom> &atoms = chosen->atoms;
    for (const Atom &atom : atoms)
        if (!atom.start_ms)
            return refused(refused_line(QStringLiteral("Chapter without ChapterTimeStart"),
                                        atom.line_number, QStringLiteral("<ChapterAtom>")));
    std::stable_sort(atoms.begin(), atoms.end(),
                     [](const Atom &a, const Atom &b) { return *a.start_ms < *b.start_ms; });
    ChapterReading reading;
    reading.chapters.reserve(qsizetype(atoms.size()));
    for (Atom &atom : atoms)
        reading.chapters.append(Chapter{ms_to_time(*atom.start_ms), std::move(atom.name)});
    return reading;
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
        xml.writeStartElement(QStringLiteral("ChapterAtom"));
        xml.writeTextElement(QStringLiteral("ChapterTimeStart"),
                             format_text::clock_text(chapter.ms) + QStringLiteral("000000"));
        xml.writeStartElement(QStringLiteral("ChapterDisplay"));
        xml.writeTextElement(QStringLiteral("ChapterString"), format_text::fit_for_xml(chapter.name));
        xml.writeTextElement(QStringLiteral("ChapterLanguage"), QStringLiteral("und"));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return bytes;
}

bool looks_like_matroska_xml(QStringView text)
{
    const auto root = format_text::xml_root_element(text);
    return root && root->name == QLatin1StringView("Chapters");
}

} // namespace sorvane
