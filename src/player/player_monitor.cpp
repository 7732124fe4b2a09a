#include "player/player_monitor.h"

#include <QMetaObject>

namespace sorvane {

void RunFlag::store(bool value)
{
    {
        // Under the lock, so that a poller about to sleep cannot miss the wake-up.
        const std::lock_guard lock(mutex_);
        value_.store(value);
    }
    if (!value)
        cleared_.notify_all();
}

void RunFlag::sleep_while_set(std::chrono::milliseconds period)
{
    std::unique_lock lock(mutex_);
    cleared_.wait_for(lock, period, [this] { return !value_.load(); });
}

std::optional<QString> LastPlayerState::get() const
{
    const std::lock_guard lock(mutex_);
    return state_;
}

void LastPlayerState::set(std::optional<QString> state)
{
    const std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

PostReceiver::PostReceiver(std::shared_ptr<GuiPost> post, std::function<void()> action,
                           QObject *parent)
    : QObject(parent), post_(std::move(post)), action_(std::move(action))
{
    const std::lock_guard lock(post_->mutex_);
    post_->receiver_ = this;
}

PostReceiver::~PostReceiver()
{
    // Waits for a post in progress; Qt then discards the events queued for us.
    const std::lock_guard lock(post_->mutex_);
    post_->receiver_ = nullptr;
}

void PostReceiver::run_action()
{
    if (action_)
        action_();
}

bool GuiPost::post()
{
    const std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    // Invoked by name: the queued call carries no data of ours across threads.
    return QMetaObject::invokeMethod(receiver_, "run_action", Qt::QueuedConnection);
}

GuiPostHandle::~GuiPostHandle()
{
    delete receiver_.data();
}

std::shared_ptr<GuiPost> GuiPostHandle::post_for(QObject *parent,
                                                 const std::function<void()> &action)
{
    if (!receiver_) {
        post_ = std::make_shared<GuiPost>();
        receiver_ = new PostReceiver(post_, action, parent);
    }
    return post_;
}

} // namespace sorvane
