#include "core/player/player_reading.h"

#include <cmath>

namespace sorvane {

bool PauseDetector::update(std::optional<PlaybackState> state)
{
    if (!state)
        return false;
    const bool paused_now = last_ == PlaybackState::Playing && *state == PlaybackState::Paused;
    last_ = state;
    return paused_now;
}

std::optional<qint64> seconds_to_ms(double seconds)
{
    // A hundred thousand years is far beyond any video and far inside 64 bits.
    constexpr double max_seconds = 1e5 * 366 * 24 * 3600;
    if (!std::isfinite(seconds) || seconds < 0 || seconds > max_seconds)
        return std::nullopt;
    return std::llround(seconds * 1000.0);
}

} // namespace sorvane
