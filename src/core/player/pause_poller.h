#pragma once

// The pause detection on the event loop: while it runs, it asks the player for
// its playback state about once a second and signals each change from playing
// to paused between two polls that yielded a state. A player that reports its
// pauses itself is not polled: it is only asked once a second to go on
// reporting (to connect again after the connection was lost), and each pause it
// reports while the detection runs is passed on.
//
// Each poll also tells whether the player answered at all (for a player that
// reports its pauses: whether it is connected). Two polls in a row without an
// answer make the link lost; the next answer makes it answer again.

#include "core/player/player_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

namespace sorvane {

// Time between the end of one poll and the start of the next.
inline constexpr std::chrono::milliseconds MONITORING_PERIOD{1000};
// Polls in a row without an answer after which the link counts as lost: one
// missed answer can be a passing load, two are a player that went away.
inline constexpr int LINK_LOST_AFTER_MISSES = 2;

// Whether the player answers, as the polls since the start saw it.
enum class LinkState {
    Unknown,   // not running, or no poll has decided yet
    Answering, // the last poll got an answer
    Lost,      // LINK_LOST_AFTER_MISSES polls in a row got none
    Refused,   // the player answers, and refuses the password it was given
};

class PausePoller : public QObject {
    Q_OBJECT
public:
    explicit PausePoller(PlayerClient *client, QObject *parent = nullptr);

    // The player asked from the next poll on.
    void set_client(PlayerClient *client);
    void set_period(std::chrono::milliseconds period);
    std::chrono::milliseconds period() const { return period_; }

    // Starts polling at once, with no state seen yet; nothing when running.
    // A poll still in flight from an earlier run is waited for first, and its
    // answer dropped: polls never overlap.
    void start();
    // No poll starts from now on, and the answer of one in flight is dropped.
    void stop();

    bool is_running() const { return running_; }
    // The state of the last poll that yielded one since the start.
    std::optional<PlaybackState> last_state() const { return detector_.last(); }
    // Whether the player answers; Unknown again at each start.
    LinkState link_state() const { return link_; }

signals:
    // Two successive polls that yielded a state saw playing, then paused.
    void paused();
    // The link changed: the player answered after none or a lost link
    // (Answering), or stopped answering (Lost), or a new start (Unknown).
    void link_state_changed(sorvane::LinkState state);

private:
    QCoro::Task<> poll();

    void watch(PlayerClient *client);
    void set_link(LinkState state);

    QPointer<PlayerClient> client_;
    QMetaObject::Connection reported_;
    std::chrono::milliseconds period_ = MONITORING_PERIOD;
    QTimer next_poll_;
    bool running_ = false;
    bool polling_ = false;
    // Counts the starts, so that a poll knows whether its run is still the current one.
    quint64 run_ = 0;
    PauseDetector detector_;
    LinkState link_ = LinkState::Unknown;
    int misses_ = 0; // polls in a row without an answer
};

} // namespace sorvane
