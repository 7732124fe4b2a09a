#include "core/formats/matroska_xml_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cstring>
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

enum class Token { Start, End, Done, Failed };

// Qt's XML reader as a stream of the tokens the chapters are made of.
class QtXmlTokens {
public:
    explicit QtXmlTokens(const QString &text) : xml_(text) {}

    Token next()
    {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return Token::Start;
            case QXmlStreamReader::EndElement:
                return Token::End;
            case QXmlStreamReader::Invalid:
                return Token::Failed;
            default:
                break;
            }
        }
        return xml_.hasError() ? Token::Failed : Token::Done;
    }
    QStringView name() const { return xml_.name(); }
    int line() const { return int(xml_.lineNumber()); }
    // The text of the element just started, its children's included, read to
    // its end (in storage, or in the text read when it is there as it is);
    // nothing on an error.
    std::optional<QStringView> element_text(QString &storage)
    {
        storage = xml_.readElementText(QXmlStreamReader::IncludeChildElements);
        if (xml_.hasError())
            return std::nullopt;
        return QStringView(storage);
    }
    ChapterTextRefusal failure() const
    {
        return invalid_line(int(xml_.lineNumber()), xml_.errorString());
    }

private:
    QXmlStreamReader xml_;
};

// What an ASCII character may be in plain XML.
enum AsciiClass : unsigned char { SPACE = 1, NAME_START = 2, NAME = 4, LITERAL = 8 };

constexpr std::array<unsigned char, 128> ASCII_CLASSES = [] {
    std::array<unsigned char, 128> classes{};
    for (const char c : {' ', '\t', '\n', '\r'})
        classes[size_t(c)] |= SPACE;
    for (int c = 0; c < 128; ++c) {
        if ((c >= 0x20 || c == '\t' || c == '\n') && c != '<' && c != '&' && c != ']')
            classes[size_t(c)] |= LITERAL;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (letter)
            classes[size_t(c)] |= NAME_START | NAME;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            classes[size_t(c)] |= NAME;
    }
    return classes;
}();

bool ascii_is(char16_t c, AsciiClass what)
{
    return c < 128 && (ASCII_CLASSES[c] & what);
}

bool is_xml_space(char16_t c)
{
    return ascii_is(c, SPACE);
}

bool is_name_start(char16_t c)
{
    return ascii_is(c, NAME_START);
}

bool is_name_char(char16_t c)
{
    return ascii_is(c, NAME);
}

// Whether a character of text stands for itself: no markup, reference, line
// end to turn into LF or character that needs a closer look.
bool is_literal(char16_t c)
{
    return c < 128 ? (ASCII_CLASSES[c] & LITERAL) != 0 : c < 0xD800;
}

bool is_xml_char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The plain XML that chapter files are, read in one pass without Qt's reader:
// an optional declaration (version 1.0, UTF-8) and document type (no internal
// subset), then elements without attributes or namespaces holding text with
// the predefined entities and character references. Anything beyond that
// (comments, CDATA, processing instructions, attributes, names outside ASCII)
// fails here as do all errors, and Qt's reader reads the text instead.
class PlainXmlTokens {
public:
    explicit PlainXmlTokens(QStringView text) : s_(text) {}

    Token next()
    {
        if (end_pending_) {
            end_pending_ = false;
            name_ = open_.back();
            close();
            return Token::End;
        }
        if (!started_) {
            started_ = true;
            if (!prolog())
                return Token::Failed;
        }
        if (!skip_text())
            return Token::Failed;
        if (i_ == s_.size())
            return root_done_ ? Token::Done : Token::Failed;
        return markup();
    }
    QStringView name() const { return name_; }
    // Line numbers are not counted: a plain reading that refuses anything is
    // read again by Qt's reader, which names the line.
    int line() const { return 0; }
    std::optional<QStringView> element_text(QString &storage)
    {
        storage.clear();
        if (end_pending_) {
            end_pending_ = false;
            close();
            return QStringView();
        }
        // Most often text alone, as it is in the file.
        const qsizetype from = i_;
        plain_ = true;
        if (!scan_text(nullptr) || i_ == s_.size())
            return std::nullopt;
        if (plain_ && at(i_ + 1, u'/')) {
            const qsizetype to = i_;
            if (markup() != Token::End)
                return std::nullopt;
            return s_.sliced(from, to - from);
        }
        i_ = from;
        const size_t depth = open_.size();
        for (;;) {
            if (!scan_text(&storage) || i_ == s_.size())
                return std::nullopt;
            const Token token = markup();
            if (token == Token::Failed)
                return std::nullopt;
            if (token == Token::Start && end_pending_) {
                end_pending_ = false;
                close();
            }
            if (open_.size() < depth)
                return QStringView(storage);
        }
    }
    ChapterTextRefusal failure() const { return invalid_line(0, QString()); }

private:
    bool at(qsizetype i, char16_t c) const { return i < s_.size() && s_[i] == c; }
    bool starts_with(QLatin1StringView word) const { return s_.sliced(i_).startsWith(word); }
    void skip_space()
    {
        const char16_t *const data = s_.utf16();
        const qsizetype n = s_.size();
        while (i_ < n && is_xml_space(data[i_]))
            ++i_;
    }
    bool space()
    {
        const qsizetype from = i_;
        skip_space();
        return i_ > from;
    }
    bool word(QLatin1StringView w)
    {
        if (!starts_with(w))
            return false;
        i_ += w.size();
        return true;
    }
    // A quoted literal; its text in value.
    bool literal(QStringView *value)
    {
        if (i_ >= s_.size() || (s_[i_] != u'"' && s_[i_] != u'\''))
            return false;
        const QChar quote = s_[i_];
        const qsizetype end = s_.indexOf(quote, i_ + 1);
        if (end < 0)
            return false;
        *value = s_.sliced(i_ + 1, end - i_ - 1);
        i_ = end + 1;
        return true;
    }
    bool attribute(QLatin1StringView attribute_name, QStringView *value)
    {
        if (!word(attribute_name))
            return false;
        skip_space();
        if (!word(QLatin1StringView("=")))
            return false;
        skip_space();
        return literal(value);
    }
    // A document type's address as files name it ("matroskachapters.dtd", a
    // URL); other characters are left to Qt's reader, which refuses some.
    static bool plain_address(QStringView address)
    {
        for (const QChar c : address) {
            const char16_t u = c.unicode();
            if (!is_name_char(u) && !QStringView(u"/:~#?=+,;!@$*()").contains(c))
                return false;
        }
        return true;
    }
    bool prolog()
    {
        if (word(QLatin1StringView("<?xml"))) {
            QStringView value;
            if (!space() || !attribute(QLatin1StringView("version"), &value)
                || value != QLatin1StringView("1.0"))
                return false;
            const bool spaced = space();
            if (spaced && starts_with(QLatin1StringView("encoding"))) {
                if (!attribute(QLatin1StringView("encoding"), &value)
                    || value.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0)
                    return false;
                skip_space();
            }
            if (!word(QLatin1StringView("?>")))
                return false;
        }
        skip_space();
        if (word(QLatin1StringView("<!DOCTYPE"))) {
            if (!space() || i_ >= s_.size() || !is_name_start(s_[i_].unicode()))
                return false;
            while (i_ < s_.size() && is_name_char(s_[i_].unicode()))
                ++i_;
            const bool spaced = space();
            QStringView id;
            if (spaced && word(QLatin1StringView("SYSTEM"))) {
                if (!space() || !literal(&id) || !plain_address(id))
                    return false;
                skip_space();
            } else if (spaced && word(QLatin1StringView("PUBLIC"))) {
                if (!space() || !literal(&id))
                    return false;
                for (const QChar c : id) {
                    const char16_t u = c.unicode();
                    if (!(is_name_char(u) || u == u' ' || u == u'\r' || u == u'\n'
                          || QStringView(u"'()+,/:=?;!*#@$%").contains(c)))
                        return false;
                }
                if (!space() || !literal(&id) || !plain_address(id))
                    return false;
                skip_space();
            }
            if (!word(QLatin1StringView(">")))
                return false;
            skip_space();
        }
        return at(i_, u'<') && i_ + 1 < s_.size() && is_name_start(s_[i_ + 1].unicode());
    }
    // Checks the text up to the next markup; outside the root element only
    // white space.
    bool skip_text()
    {
        if (open_.empty()) {
            skip_space();
            return i_ == s_.size() || s_[i_] == u'<';
        }
        return scan_text(nullptr);
    }
    // Checks the text up to the next markup, appending it (entities replaced,
    // line ends as LF) to out when given.
    bool scan_text(QString *out)
    {
        qsizetype run = i_; // the start of the run not yet appended
        const qsizetype n = s_.size();
        const auto flush = [&](qsizetype to) {
            if (out && to > run)
                out->append(s_.sliced(run, to - run));
        };
        // Mostly the text up to the next markup holds nothing to look at.
        const char16_t *const data = s_.utf16();
        while (i_ < n && is_literal(data[i_]))
            ++i_;
        if (i_ == n || data[i_] == u'<') {
            flush(i_);
            return true;
        }
        while (i_ < n) {
            const char16_t c = s_[i_].unicode();
            if (c >= 0x20 && c < 0xD800 && c != u'<' && c != u'&' && c != u']') {
                ++i_;
                continue;
            }
            if (c == u'<')
                break;
            if (c == u'\t' || c == u'\n') {
                ++i_;
                continue;
            }
            if (c == u'\r') {
                plain_ = false;
                flush(i_);
                if (out)
                    out->append(u'\n');
                i_ += at(i_ + 1, u'\n') ? 2 : 1;
                run = i_;
                continue;
            }
            if (c == u']') {
                if (at(i_ + 1, u']') && at(i_ + 2, u'>'))
                    return false;
                ++i_;
                continue;
            }
            if (c == u'&') {
                plain_ = false;
                flush(i_);
                char32_t value = 0;
                if (!entity(&value))
                    return false;
                if (out)
                    out->append(QStringView(QChar::fromUcs4(value)));
                run = i_;
                continue;
            }
            if (QChar::isHighSurrogate(c) && i_ + 1 < n
                && QChar::isLowSurrogate(s_[i_ + 1].unicode())) {
                i_ += 2;
                continue;
            }
            if (QChar::isSurrogate(c) || !is_xml_char(c))
                return false;
            ++i_;
        }
        flush(i_);
        return true;
    }
    // An entity reference at i_: one of the five predefined or a character
    // reference to a character XML allows.
    bool entity(char32_t *value)
    {
        const qsizetype semicolon = s_.indexOf(u';', i_ + 1);
        if (semicolon < 0 || semicolon - i_ > 12)
            return false;
        const QStringView ref = s_.sliced(i_ + 1, semicolon - i_ - 1);
        i_ = semicolon + 1;
        static constexpr std::pair<QLatin1StringView, char16_t> named[] = {
            {QLatin1StringView("lt"), u'<'},    {QLatin1StringView("gt"), u'>'},
            {QLatin1StringView("amp"), u'&'},   {QLatin1StringView("apos"), u'\''},
            {QLatin1StringView("quot"), u'"'}};
        for (const auto &[entity_name, character] : named)
            if (ref == entity_name) {
                *value = character;
                return true;
            }
        if (ref.size() < 2 || ref[0] != u'#')
            return false;
        const bool hex = ref[1] == u'x';
        const QStringView digits = ref.sliced(hex ? 2 : 1);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        char32_t code = 0;
        for (const QChar d : digits) {
            const char16_t u = d.unicode();
            int digit = -1;
            if (u >= u'0' && u <= u'9')
                digit = u - u'0';
            else if (hex && u >= u'a' && u <= u'f')
                digit = u - u'a' + 10;
            else if (hex && u >= u'A' && u <= u'F')
                digit = u - u'A' + 10;
            if (digit < 0)
                return false;
            code = code * (hex ? 16 : 10) + char32_t(digit);
        }
        if (!is_xml_char(code))
            return false;
        *value = code;
        return true;
    }
    // The name at i_, moved past.
    bool name_at(QStringView *name)
    {
        const char16_t *const data = s_.utf16();
        const qsizetype n = s_.size();
        if (i_ >= n || !is_name_start(data[i_]))
            return false;
        qsizetype end = i_ + 1;
        while (end < n && is_name_char(data[end]))
            ++end;
        *name = s_.sliced(i_, end - i_);
        i_ = end;
        return true;
    }
    void close()
    {
        open_.pop_back();
        if (open_.empty())
            root_done_ = true;
    }
    // A start or end tag at i_ (which holds '<').
    Token markup()
    {
        ++i_;
        if (at(i_, u'/')) {
            // Only the end of the element last opened may come.
            ++i_;
            if (open_.empty())
                return Token::Failed;
            const QStringView closed = open_.back();
            if (s_.size() - i_ < closed.size()
                || std::memcmp(s_.utf16() + i_, closed.utf16(),
                               size_t(closed.size()) * sizeof(char16_t))
                       != 0)
                return Token::Failed;
            i_ += closed.size();
            if (i_ < s_.size() && is_name_char(s_.utf16()[i_]))
                return Token::Failed;
            skip_space();
            if (!at(i_, u'>'))
                return Token::Failed;
            ++i_;
            name_ = closed;
            close();
            return Token::End;
        }
        if (root_done_ || !name_at(&name_))
            return Token::Failed;
        skip_space();
        if (at(i_, u'/') && at(i_ + 1, u'>')) {
            i_ += 2;
            end_pending_ = true;
        } else if (at(i_, u'>')) {
            ++i_;
        } else {
            return Token::Failed;
        }
        open_.push_back(name_);
        return Token::Start;
    }

    QStringView s_;
    qsizetype i_ = 0;
    std::vector<QStringView> open_; // the elements the text is in
    QStringView name_;
    bool started_ = false;
    bool root_done_ = false;
    bool end_pending_ = false; // an empty-element tag: its end is the next token
    bool plain_ = true;        // no text scanned since set needed a change
};

template <typename Tokens>
ChapterReading read_chapters(Tokens &xml)
{
    std::vector<Element> open;        // the elements the reader is in
    std::vector<size_t> open_atoms;   // indices in the current edition
    std::vector<Edition> editions;
    QString storage; // an element's text when it is not in the text as it is
    for (Token token = xml.next(); token != Token::Done; token = xml.next()) {
        if (token == Token::Failed)
            return refused(xml.failure());
        if (token == Token::End) {
            if (!open.empty()) {
                if (open.back() == Element::ChapterAtom)
                    open_atoms.pop_back();
                open.pop_back();
            }
            continue;
        }
        const int line = xml.line();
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
            const size_t atom_index = open_atoms.back();
            const std::optional<QStringView> value = xml.element_text(storage);
            if (!value)
                return refused(xml.failure());
            Atom &atom = editions.back().atoms[atom_index];
            if (!atom.start_ms) {
                atom.start_ms = matroska_time_ms(*value);
                if (!atom.start_ms)
                    return refused(invalid_time(line, value->trimmed().toString()));
            }
            continue; // the element is read to its end
        } else if (parent == Element::ChapterDisplay && name == QLatin1StringView("ChapterString")) {
            const size_t atom_index = open_atoms.back();
            const std::optional<QStringView> value = xml.element_text(storage);
            if (!value)
                return refused(xml.failure());
            Atom &atom = editions.back().atoms[atom_index];
            if (atom.displays == 1 && !atom.named) {
                atom.name = value->data() == storage.constData() && !storage.isEmpty()
                                ? std::move(storage)
                                : value->toString();
                atom.named = true;
            }
            continue;
        } else if (parent == Element::EditionEntry
                   && name == QLatin1StringView("EditionFlagDefault")) {
            const std::optional<QStringView> value = xml.element_text(storage);
            if (!value)
                return refused(xml.failure());
            editions.back().is_default = value->trimmed() == QLatin1StringView("1");
            continue;
        } else if (!open.empty()) {
            // Anything else is not looked into: its atoms are no chapters.
            element = Element::Other;
        }
        open.push_back(element);
    }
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
    const auto earlier = [](const Atom &a, const Atom &b) { return *a.start_ms < *b.start_ms; };
    if (!std::is_sorted(atoms.begin(), atoms.end(), earlier))
        std::stable_sort(atoms.begin(), atoms.end(), earlier);
    ChapterReading reading;
    reading.chapters.reserve(qsizetype(atoms.size()));
    for (Atom &atom : atoms)
        reading.chapters.append(Chapter{ms_to_time(*atom.start_ms), std::move(atom.name)});
    return reading;
}

} // namespace

namespace matroska_xml {

std::optional<ChapterList> read_plain(QStringView text)
{
    PlainXmlTokens tokens(text);
    ChapterReading reading = read_chapters(tokens);
    if (!reading.ok())
        return std::nullopt;
    return std::move(reading.chapters);
}

ChapterReading read_with_qt(const QString &text)
{
    QtXmlTokens tokens(text);
    return read_chapters(tokens);
}

} // namespace matroska_xml

ChapterReading read_matroska_xml(const QString &text)
{
    if (std::optional<ChapterList> chapters = matroska_xml::read_plain(text)) {
        ChapterReading reading;
        reading.chapters = std::move(*chapters);
        return reading;
    }
    return matroska_xml::read_with_qt(text);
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
