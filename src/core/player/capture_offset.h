#pragma once

// The capture offset: people press pause a moment after the scene changes, so
// a captured position is moved back by their reaction time. The offset is kept
// in tenths of a second, 0.0 to 10.0 seconds.

#include <QString>

#include <optional>

namespace sorvane {

inline constexpr int CAPTURE_OFFSET_MAX_TENTHS = 100;
inline constexpr int CAPTURE_OFFSET_DEFAULT_TENTHS = 0;

// The offset field's text in tenths of a second: whole seconds with at most one
// decimal after a point ("0", "0.5", "10.0"), white space around allowed;
// nothing for anything else (sign, comma, two decimals, empty) or above 10.0.
std::optional<int> parse_capture_offset(const QString &text);

// The field's text for an offset: "0.0", "2.5", "10.0".
QString format_capture_offset(int tenths);

// The position moved back by the offset, never below zero. A negative position
// (only MPC's status page can give one) is left as it is.
qint64 apply_capture_offset(qint64 position_ms, int tenths);

} // namespace sorvane
