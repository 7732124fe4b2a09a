/*
 * Streams chapters into a Podlove XML document and recognises such a document by its root element.
 * The writer makes one empty element for each entry that timed_in_order returns, with the optional
 * link and image only where they are set; the check looks at the root alone.
 */
#include "core/formats/podlove_format.h"

#include "core/formats/format_text.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace sorvane {

namespace {

const QString NAMESPACE = QStringLiteral("http://podlove.org/simple-chapters");

} // namespace

QByteArray write_podlove_chapters(const ChapterList &chapters, const ChapterWriteOptions &)
{
    const auto timed = format_text::timed_in_order(chapters);
    QByteArray bytes;
    bytes.reserve(qsizetype(timed.size()) * 80 + 160);
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    // Declared before the root element opens, so the declaration lands on the root and the chapter
    // elements below it share the prefix.
    xml.writeNamespace(NAMESPACE, QStringLiteral("psc"));
    xml.writeStartElement(NAMESPACE, QStringLiteral("chapters"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    for (const auto &chapter : timed) {
        xml.writeEmptyElement(NAMESPACE, QStringLiteral("chapter"));
        xml.writeAttribute(QStringLiteral("start"), format_text::clock_text(chapter.ms));
        xml.writeAttribute(QStringLiteral("title"), format_text::fit_for_xml(chapter.name));
        if (!chapter.chapter->url.isEmpty())
            xml.writeAttribute(QStringLiteral("href"), format_text::fit_for_xml(chapter.chapter->url));
        if (!chapter.chapter->image.isEmpty())
            xml.writeAttribute(QStringLiteral("image"), format_text::fit_for_xml(chapter.chapter->image));
    }
    xml.writeEndDocument();
    return bytes;
}

bool looks_like_podlove_chapters(QStringView text)
{
    const auto root = format_text::xml_root_element(text);
    // The namespace is compared, not the prefix: a file that binds another prefix to it is
    // recognised too.
    return root && root->namespace_uri == NAMESPACE && root->name == QLatin1StringView("chapters");
}

} // namespace sorvane
