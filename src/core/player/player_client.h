#pragma once

// What the program asks of a media player: its playback position, whether it
// plays and whether it answers at all, and a seek ("Go to chapter"). Each kind
// of player has a client of its own; the Creator tab and the pause detection
// know only this interface.

#include "core/player/player_reading.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace sorvane {

// What one request for the position ("Get Time") learned.
struct PositionCapture {
    enum class Outcome {
        Position,    // milliseconds holds the position
        NoPosition,  // the player answered, without a position in its answer
        Unreadable,  // the player answered with a position that is no whole number,
                     // or with no page to read it from (an HTTP status other than 200)
        Unreachable, // no answer: no connection, no data in time, a broken answer
        Refused,     // the player refused the password
    };
    Outcome outcome = Outcome::Unreachable;
    qint64 milliseconds = 0;
};

// What one seek request ("Go to chapter") came to.
enum class SeekOutcome {
    Done,        // the player took the seek
    NotTaken,    // the player answered but did not take it: no file open, or
                 // an answer other than the one a seek gets
    Unreachable, // no answer: no connection, no (whole) answer in time
    Refused,     // the player refused the password
};

// One poll of the player: whether it answered at all (the link), and the
// playback state when its answer gave one.
struct PlayerPoll {
    bool answered = false;
    std::optional<PlaybackState> state;
    // The player answered by refusing the password (VLC): it is there, and
    // nothing can be asked of it until the password is right.
    bool refused = false;
};

class PlayerClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The position on request ("Get Time"), on a connection of its own.
    virtual QCoro::Task<PositionCapture> capture_position() = 0;
    // One poll of the playback state; nothing when the player gave none.
    virtual QCoro::Task<std::optional<PlaybackState>> playback_state() = 0;
    // The position taken after a pause; nothing on every failure.
    virtual QCoro::Task<std::optional<qint64>> paused_position() = 0;
    // Moves playback to milliseconds from the start of the file, as given (no
    // capture offset; a negative time counts as 0). Playing or paused stays
    // as it was.
    virtual QCoro::Task<SeekOutcome> seek_to(qint64 milliseconds) = 0;

    // The length of the media the player plays, when known: a player whose
    // seeks are given as a fraction of the length (VLC) needs it to land on
    // the millisecond.
    virtual void set_media_length(std::optional<qint64> length_ms) { (void)length_ms; }
    // Whether seek_to() lands on the millisecond asked; false for a player
    // that can seek only to whole seconds (VLC without the media's length).
    virtual bool seeks_exactly() const { return true; }

    // One poll, as the pause detection makes it: the state, and whether the
    // player answered even when its answer held no state. By default a poll
    // of playback_state(), which answers when it gives a state.
    virtual QCoro::Task<PlayerPoll> poll_state()
    {
        const std::optional<PlaybackState> state = co_await playback_state();
        co_return PlayerPoll{state.has_value(), state};
    }
    // A light check of the link: whether the player answers at all.
    QCoro::Task<bool> answers()
    {
        const PlayerPoll poll = co_await poll_state();
        co_return poll.answered;
    }

    // True for a player that reports its pauses itself (paused()) once
    // watch_pauses() made it do so; its playback_state() is then never polled.
    virtual bool reports_pauses() const { return false; }
    // Makes sure the player reports its pauses (connects when not connected);
    // true when it does. Called about once a second while pauses are watched.
    virtual QCoro::Task<bool> watch_pauses() { co_return false; }

    // True once the client is being destroyed. Its requests in flight then end
    // at once; a coroutine that awaited one of them must return without
    // touching anything of the client or of what owned it.
    bool is_closing() const { return closing_; }

signals:
    // Playback went from playing to paused (players that report their pauses).
    void paused();

protected:
    // Called first thing by the destructor of a client with requests in flight.
    void begin_closing() { closing_ = true; }

private:
    bool closing_ = false;
};

} // namespace sorvane
