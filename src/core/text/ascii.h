#pragma once

// Character classes of the formats Sorvane reads (chapter times, MP4Box's
// report, the players' answers), which are ASCII whatever the text around
// them: QChar::isDigit() would also take digits of other scripts.

#include <QChar>

namespace sorvane {

constexpr bool is_ascii_digit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace sorvane
