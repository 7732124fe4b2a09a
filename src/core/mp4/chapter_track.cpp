/*
 * Turns a chapter list into the bytes of each chapter form: a binary box put together field by
 * field, and an XML document from QXmlStreamWriter. Both take the times through time_to_ms and
 * write 0 for one that does not read. They part at the first chapter: the box keeps its time,
 * while the XML passes through chapters_in_track first.
 */
#include "core/mp4/chapter_track.h"

#include "core/chapters/chapter_time.h"

#include <QXmlStreamWriter>
#include <QtEndian>

namespace sorvane {

QByteArray chapter_list_box(const ChapterList &chapters)
{
    QByteArray payload;
    payload.append(char(1));          // version
    payload.append(3, char(0));       // flags
    payload.append(4, char(0));       // reserved
    // The count is a single byte, hence the limit of 255 chapters that the caller must keep: 256
    // would be written as 0.
    payload.append(char(quint8(chapters.size())));
    for (const Chapter &chapter : chapters) {
        // A millisecond is 10000 units of 100 ns, so 1500 ms is written as 15000000. The chapter
        // reader divides by the same factor.
        const quint64 start = quint64(time_to_ms(chapter.time).value_or(0)) * 10000;
        char start_bytes[8];
        qToBigEndian(start, start_bytes);
        payload.append(start_bytes, 8);
        const QByteArray name = chapter.name.toUtf8();
        // The length counts UTF-8 bytes, not characters, so the name is encoded first: "é" counts
        // as 2.
        payload.append(char(quint8(name.size())));
        payload.append(name);
    }
    char size_bytes[4];
    // The size covers its own 4 bytes and the 4 of the type. An empty list has a payload of 9
    // bytes and so a size of 17.
    qToBigEndian(quint32(payload.size() + 8), size_bytes);
    return QByteArray(size_bytes, 4) + QByteArrayLiteral("chpl") + payload;
}

ChapterList chapters_in_track(const ChapterList &chapters)
{
    ChapterList track = chapters;
    // An empty list stays empty; first() may not be called on one.
    if (!track.isEmpty())
        track.first().time = ms_to_time(0);
    return track;
}

QByteArray chapter_track_ttxt(const ChapterList &chapters)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("TextStream"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeStartElement(QStringLiteral("TextStreamHeader"));
    xml.writeAttribute(QStringLiteral("width"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("height"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("layer"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("translation_x"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("translation_y"), QStringLiteral("0"));
    xml.writeStartElement(QStringLiteral("TextSampleDescription"));
    xml.writeAttribute(QStringLiteral("horizontalJustification"), QStringLiteral("left"));
    xml.writeAttribute(QStringLiteral("verticalJustification"), QStringLiteral("bottom"));
    xml.writeAttribute(QStringLiteral("backColor"), QStringLiteral("0 0 0 0"));
    xml.writeAttribute(QStringLiteral("verticalText"), QStringLiteral("no"));
    xml.writeAttribute(QStringLiteral("fillTextRegion"), QStringLiteral("no"));
    xml.writeAttribute(QStringLiteral("continuousKaraoke"), QStringLiteral("no"));
    xml.writeAttribute(QStringLiteral("scroll"), QStringLiteral("None"));
    xml.writeStartElement(QStringLiteral("FontTable"));
    // writeEmptyElement leaves the tag open for the attributes that follow and needs no
    // writeEndElement; the next element closes it. TextBox and Style below work the same way.
    xml.writeEmptyElement(QStringLiteral("FontTableEntry"));
    xml.writeAttribute(QStringLiteral("fontName"), QStringLiteral("Serif"));
    xml.writeAttribute(QStringLiteral("fontID"), QStringLiteral("1"));
    xml.writeEndElement(); // FontTable
    xml.writeEmptyElement(QStringLiteral("TextBox"));
    for (const char *side : {"top", "left", "bottom", "right"})
        xml.writeAttribute(QString::fromLatin1(side), QStringLiteral("0"));
    xml.writeEmptyElement(QStringLiteral("Style"));
    xml.writeAttribute(QStringLiteral("styles"), QStringLiteral("Normal"));
    xml.writeAttribute(QStringLiteral("fontID"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("fontSize"), QStringLiteral("18"));
    xml.writeAttribute(QStringLiteral("color"), QStringLiteral("ff ff ff ff"));
    xml.writeEndElement(); // TextSampleDescription
    xml.writeEndElement(); // TextStreamHeader
    for (const Chapter &chapter : chapters_in_track(chapters)) {
        xml.writeStartElement(QStringLiteral("TextSample"));
        // Reading the time and formatting it again gives the samples one notation, whatever
        // notation the chapter's own text used.
        xml.writeAttribute(QStringLiteral("sampleTime"),
                           ms_to_time(time_to_ms(chapter.time).value_or(0)));
        xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        // writeCharacters escapes characters such as "<" and "&", so names go in as they are. The
        // xml:space attribute above tells readers to keep the spaces in them.
        xml.writeCharacters(chapter.name);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // TextStream
    xml.writeEndDocument();
    return text;
}

} // namespace sorvane
