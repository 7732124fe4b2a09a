#pragma once

// What every player link hands back, whichever player it talks to (MPC-BE,
// MPC-HC, mpv, VLC): a position and a playback state, or the kind of failure.

#include <QtGlobal>

#include <optional>

namespace sorvane {

// The largest answer taken from a player (a status page, a JSON reply or one
// line of mpv's IPC). Anything larger is a bad answer and is never read.
inline constexpr qsizetype PLAYER_REPLY_MAX_BYTES = qsizetype(1) << 20;

enum class PlaybackState { Playing, Paused, Other };

struct PlayerReading {
    qint64 position_ms = 0;
    PlaybackState state = PlaybackState::Other;
};

enum class PlayerFailure {
    // No connection, or no (complete) answer in time.
    CannotConnect,
    // The player refused the password.
    Unauthorized,
    // An answer came, but no position can be trusted from it: too large,
    // malformed, negative or not a number.
    BadAnswer,
};

// A reading, or why there is none.
class PlayerResult {
public:
    // No reading: CannotConnect.
    PlayerResult() = default;
    static PlayerResult ok(PlayerReading reading) { return PlayerResult(reading, {}); }
    static PlayerResult failed(PlayerFailure failure) { return PlayerResult({}, failure); }

    explicit operator bool() const { return reading_.has_value(); }
    const PlayerReading &reading() const { return *reading_; }
    const PlayerReading *operator->() const { return &*reading_; }
    // Meaningful only when there is no reading.
    PlayerFailure failure() const { return failure_; }

private:
    PlayerResult(std::optional<PlayerReading> reading, PlayerFailure failure)
        : reading_(reading), failure_(failure) {}

    std::optional<PlayerReading> reading_;
    PlayerFailure failure_ = PlayerFailure::CannotConnect;
};

// Turns a series of polled states into pause events: update() is true exactly
// when the player went from playing to paused since the last state seen. A
// failed poll (nothing) leaves the last state as it was.
class PauseDetector {
public:
    bool update(std::optional<PlaybackState> state);
    void reset() { last_.reset(); }
    // The last state seen, if any.
    std::optional<PlaybackState> last() const { return last_; }

private:
    std::optional<PlaybackState> last_;
};

// Seconds (as a JSON number gives them) to whole milliseconds, rounded to the
// nearest; nothing for a negative, non-finite or absurdly large value.
std::optional<qint64> seconds_to_ms(double seconds);

} // namespace sorvane
