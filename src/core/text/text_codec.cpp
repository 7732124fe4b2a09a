/*
 * Decodes UTF-8 through one helper, the strict form then asking the decoder about errors, and
 * converts line ends.
 */
#include "core/text/text_codec.h"

#include <QStringDecoder>


namespace sorvane {

namespace {

// Decodes UTF-8.
QString decode_utf8(QStringDecoder &decoder, const QByteArray &bytes)
{
    // decode() gives a lazy result; converting it to QString here does the decoding, so hasError()
    // means something only after this returns.
    return decoder.decode(bytes);
}

} // namespace

QString decode_utf8_lossy(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless
                               | QStringDecoder::Flag::ConvertInitialBom);
    return decode_utf8(decoder, bytes);
}

std::optional<QString> decode_utf8_strict(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of leaving it waiting for
    // more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless
                               | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode_utf8(decoder, bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString normalize_line_ends(QString text)
{
    // Pairs go first: with lone CRs replaced before them, "a\r\nb" would become "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString platform_line_end()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

} // namespace sorvane
