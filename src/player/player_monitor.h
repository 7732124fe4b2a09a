#pragma once

// What the pause detection's poller thread shares with the Creator tab. The
// poller is never joined and may outlive the tab, so it owns (together with the
// tab) everything it uses, and reaches the GUI thread only through a post that
// is dropped once the receiving tab is gone.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvane {

// Time between the end of one pass of the poller and the next poll.
inline constexpr std::chrono::milliseconds MONITORING_PERIOD{1000};

// The keep-running flag of one poller. Clearing it also ends the poller's
// sleep early.
class RunFlag {
public:
    explicit RunFlag(bool value = false) : value_(value) {}

    bool load() const { return value_.load(); }
    void store(bool value);
    // Sleeps for period, or until the flag is cleared.
    void sleep_while_set(std::chrono::milliseconds period);

private:
    std::atomic<bool> value_;
    std::mutex mutex_;
    std::condition_variable cleared_;
};

// The tab's handle on the flag of the poller it started last. Each start takes
// a fresh flag, so that a poller that was told to stop stays stopped even when
// monitoring is switched on again before it has ended.
class MonitoringFlag {
public:
    bool load() const { return flag_->load(); }
    void store(bool value) { flag_->store(value); }
    explicit operator bool() const { return load(); }
    MonitoringFlag &operator=(bool value)
    {
        store(value);
        return *this;
    }

    // Replaces the flag by a new one holding value; the old flag's holders keep it.
    void renew(bool value) { flag_ = std::make_shared<RunFlag>(value); }
    std::shared_ptr<RunFlag> shared() const { return flag_; }

private:
    std::shared_ptr<RunFlag> flag_ = std::make_shared<RunFlag>(false);
};

// The player state that a poller saw last ("2" playing, "1" paused, ...).
class LastPlayerState {
public:
    std::optional<QString> get() const;
    void set(std::optional<QString> state);

private:
    mutable std::mutex mutex_;
    std::optional<QString> state_;
};

// Everything one poller thread uses. poll and post_update run on the poller
// thread; post_update only hands work to the GUI thread.
struct PlayerPoller {
    std::shared_ptr<RunFlag> active = std::make_shared<RunFlag>(false);
    std::shared_ptr<LastPlayerState> last_state = std::make_shared<LastPlayerState>();
    std::chrono::milliseconds period = MONITORING_PERIOD;
    // One poll: the player state, or nothing.
    std::function<std::optional<QString>()> poll;
    // Has the GUI thread fetch the position, without waiting for it.
    std::function<void()> post_update;
};

class GuiPost;

// Lives on the GUI thread and runs its action there each time a post for it
// arrives. Destroying it (directly or with its parent) drops all later posts.
class PostReceiver : public QObject {
    Q_OBJECT
public:
    PostReceiver(std::shared_ptr<GuiPost> post, std::function<void()> action, QObject *parent);
    ~PostReceiver() override;

    Q_INVOKABLE void run_action();

private:
    std::shared_ptr<GuiPost> post_;
    std::function<void()> action_;
};

// Thread-safe way to ring a PostReceiver that may be destroyed at any time:
// the receiver cannot go while a post is being made, and a post made after it
// has gone is dropped.
class GuiPost {
public:
    // Queues the receiver's action on the GUI thread's event loop; false when the
    // receiver is gone.
    bool post();

private:
    friend class PostReceiver;
    std::mutex mutex_;
    PostReceiver *receiver_ = nullptr;
};

// The tab's end of a GuiPost: owns the receiver (a child of the tab's frame,
// so that it goes with the frame or with the tab, whichever goes first).
class GuiPostHandle {
public:
    GuiPostHandle() = default;
    ~GuiPostHandle();
    GuiPostHandle(const GuiPostHandle &) = delete;
    GuiPostHandle &operator=(const GuiPostHandle &) = delete;

    // The post for a receiver under parent running action; the receiver is made
    // on first use (on the GUI thread) and kept until this handle or parent goes.
    std::shared_ptr<GuiPost> post_for(QObject *parent, const std::function<void()> &action);

private:
    QPointer<PostReceiver> receiver_;
    std::shared_ptr<GuiPost> post_;
};

} // namespace sorvane
