/*
 * Turns the offset field's text into tenths of a second and back, and takes such an offset off a
 * position in milliseconds, in whole numbers throughout.
 */
#include "core/player/capture_offset.h"

#include "core/text/ascii.h"

#include <algorithm>

namespace sorvane {

std::optional<int> parse_capture_offset(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype point = trimmed.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? QStringView(trimmed) : QStringView(trimmed).left(point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(trimmed).mid(point + 1);
    // "5." and ".5" are not offsets; neither are long runs of digits.
    if (whole.isEmpty() || whole.size() > 3 || (point >= 0 && fraction.size() != 1))
        return std::nullopt;
    int tenths = 0;
    for (QChar c : whole) {
        if (!is_ascii_digit(c))
            return std::nullopt;
        tenths = tenths * 10 + (c.unicode() - '0');
    }
    // So far the value is whole seconds: "2.5" gives 2, then 20 here, then 25 with the decimal,
    // while "2" stays at 20.
    tenths *= 10;
    if (!fraction.isEmpty()) {
        if (!is_ascii_digit(fraction[0]))
            return std::nullopt;
        tenths += fraction[0].unicode() - '0';
    }
    if (tenths > CAPTURE_OFFSET_MAX_TENTHS)
        return std::nullopt;
    return tenths;
}

QString format_capture_offset(int tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

qint64 apply_capture_offset(qint64 position_ms, int tenths)
{
    if (position_ms < 0)
        return position_ms;
    // Clamping keeps a negative offset from moving the position forward. 25 tenths take off 2500
    // ms, so 4000 becomes 1500 and 1200 becomes 0.
    const int offset = std::clamp(tenths, 0, CAPTURE_OFFSET_MAX_TENTHS);
    return std::max<qint64>(0, position_ms - qint64(offset) * 100);
}

} // namespace sorvane
