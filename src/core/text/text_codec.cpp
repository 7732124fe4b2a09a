#include "core/text/text_codec.h"

#include <QStringDecoder>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <cstdint>

namespace sorvane {

namespace {

// Texts of many megabytes are decoded into memory the kernel may back with
// large pages: on some machines, virtual ones above all, touching fresh
// memory page by page costs several times the decoding (measured: 50 MB took
// 200 ms page by page, 12-50 ms in large pages).
constexpr qsizetype LARGE_TEXT_BYTES = 4 * 1024 * 1024;

void prefer_large_pages([[maybe_unused]] void *data, [[maybe_unused]] qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + std::uintptr_t(bytes)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // only advice
#endif
}

// Decodes UTF-8, which never takes more UTF-16 units than it has bytes.
QString decode_utf8(QStringDecoder &decoder, const QByteArray &bytes)
{
    if (bytes.size() < LARGE_TEXT_BYTES)
        return decoder.decode(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    prefer_large_pages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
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
