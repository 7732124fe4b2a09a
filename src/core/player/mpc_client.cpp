#include "core/player/mpc_client.h"

#include "core/player/player_page.h"

#include <QCoroNetworkReply>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace sorvane {

namespace {

const QString PLAYER_HOST = QStringLiteral("127.0.0.1");

// A reply is deleted once control is back in the event loop: it may still be
// inside its own signal when the awaiting coroutine goes on.
struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Failures of the exchange itself, as opposed to an answer with an error
// status: the network layer, a proxy, and broken HTTP.
bool exchange_failed(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

} // namespace

MpcClient::MpcClient(int port, QObject *parent) : PlayerClient(parent), port_(port)
{
    // The player is on this machine: no proxy stands between.
    manager_.setProxy(QNetworkProxy::NoProxy);
}

MpcClient::~MpcClient()
{
    begin_closing();
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : manager_.findChildren<QNetworkReply *>())
        replies.append(reply);
    for (const QPointer<QNetworkReply> &reply : replies)
        if (reply)
            reply->abort(); // finishes it: its coroutine resumes and returns
}

QCoro::Task<MpcClient::Page> MpcClient::fetch_page(std::chrono::milliseconds timeout, bool one_off)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(PLAYER_HOST);
    url.setPort(port_);
    url.setPath(QString::fromLatin1(PLAYER_PAGE_PATH));
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (one_off)
        request.setRawHeader("Connection", "close");

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager_.get(request));
    // A page over the size limit is never read: the transfer ends as soon as
    // its size shows.
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64 total) {
        if (received > PLAYER_REPLY_MAX_BYTES || total > PLAYER_REPLY_MAX_BYTES)
            raw->abort();
    });
    co_await reply.get();
    Page page;
    if (is_closing())
        co_return page;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || exchange_failed(reply->error()))
        co_return page;
    std::optional<QString> text = decode_player_page(reply->readAll());
    if (!text)
        co_return page; // a bad answer counts as none
    page.answered = true;
    page.status = status.toInt();
    page.text = std::move(*text);
    co_return page;
}

QCoro::Task<PositionCapture> MpcClient::capture_position()
{
    const Page page = co_await fetch_page(GET_TIME_TIMEOUT, true);
    if (!page.answered)
        co_return PositionCapture{PositionCapture::Outcome::Unreachable};
    const std::optional<QString> line = read_position_line(page.text);
    if (!line)
        co_return PositionCapture{PositionCapture::Outcome::NoPosition};
    const std::optional<qint64> milliseconds = parse_milliseconds(*line);
    if (!milliseconds)
        co_return PositionCapture{PositionCapture::Outcome::Unreadable};
    co_return PositionCapture{PositionCapture::Outcome::Position, *milliseconds};
}

QCoro::Task<std::optional<PlaybackState>> MpcClient::playback_state()
{
    const Page page = co_await fetch_page(POLL_TIMEOUT, false);
    if (!page.answered || page.status != 200)
        co_return std::nullopt;
    const std::optional<QString> state = read_state_element(page.text);
    if (!state)
        co_return std::nullopt;
    if (*state == QStringLiteral("2"))
        co_return PlaybackState::Playing;
    if (*state == QStringLiteral("1"))
        co_return PlaybackState::Paused;
    co_return PlaybackState::Other;
}

QCoro::Task<std::optional<qint64>> MpcClient::paused_position()
{
    const Page page = co_await fetch_page(POLL_TIMEOUT, false);
    if (!page.answered || page.status != 200)
        co_return std::nullopt;
    const std::optional<QString> digits = read_position_element(page.text);
    if (!digits)
        co_return std::nullopt;
    co_return parse_milliseconds(*digits);
}

} // namespace sorvane
