#include "fake_player.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace sorvane::testing {

QByteArray player_status_page(const QString &state, const QString &position)
{
    const QString state_text = state == QStringLiteral("2")   ? QStringLiteral("Playing")
                               : state == QStringLiteral("1") ? QStringLiteral("Paused")
                                                              : QStringLiteral("Stopped");
    QString page = QStringLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<title>MPC-BE Webserver - Variables</title>\r\n</head>\r\n"
        "<body class=\"page-variables\">\r\n"
        "<p id=\"file\">clip.mp4</p>\r\n"
        "<p id=\"filepatharg\">D:%5cVideos%5cclip.mp4</p>\r\n"
        "<p id=\"filepath\">D:\\Videos\\clip.mp4</p>\r\n"
        "<p id=\"filedirarg\">D:%5cVideos</p>\r\n"
        "<p id=\"filedir\">D:\\Videos</p>\r\n"
        "<p id=\"state\">%1</p>\r\n"
        "<p id=\"statestring\">%2</p>\r\n"
        "<p id=\"position\">%3</p>\r\n"
        "<p id=\"positionstring\">00:01:23</p>\r\n"
        "<p id=\"duration\">5400000</p>\r\n"
        "<p id=\"durationstring\">01:30:00</p>\r\n"
        "<p id=\"volumelevel\">100</p>\r\n"
        "<p id=\"muted\">0</p>\r\n"
        "</body>\r\n</html>\r\n");
    return page.arg(state, state_text, position).toUtf8();
}

FakePlayer::FakePlayer() : server_(std::make_unique<httplib::Server>())
{
    set_player(QStringLiteral("2"));
    server_->set_tcp_nodelay(true);
    // Short, so that stopping never waits long for an idle keep-alive connection.
    server_->set_keep_alive_timeout(1);
    server_->set_keep_alive_max_count(100000);
    server_->Get("/variables.html", [this](const httplib::Request &request,
                                           httplib::Response &response) {
        std::unique_lock lock(mutex_);
        client_ports_.append(request.remote_port);
        if (holding_) {
            ++held_;
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return !holding_; });
            --held_;
        }
        response.status = status_;
        response.set_content(body_.toStdString(), "text/html; charset=windows-1252");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the fake player cannot listen on the loopback address");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
}

FakePlayer::~FakePlayer()
{
    release();
    server_->stop();
    listener_.join();
}

void FakePlayer::set_answer(int status, const QByteArray &body)
{
    const std::lock_guard lock(mutex_);
    status_ = status;
    body_ = body;
}

void FakePlayer::set_player(const QString &state, const QString &position)
{
    set_answer(200, player_status_page(state, position));
}

void FakePlayer::hold()
{
    const std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakePlayer::release()
{
    {
        const std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

int FakePlayer::held() const
{
    const std::lock_guard lock(mutex_);
    return held_;
}

int FakePlayer::request_count() const
{
    const std::lock_guard lock(mutex_);
    return int(client_ports_.size());
}

QList<int> FakePlayer::client_ports() const
{
    const std::lock_guard lock(mutex_);
    return client_ports_;
}

} // namespace sorvane::testing
