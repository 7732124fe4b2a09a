#include "core/player/mpc_client.h"

#include "core/player/http_reply.h"
#include "core/player/player_page.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace sorvane {

namespace {

const QString PLAYER_HOST = QStringLiteral("127.0.0.1");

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

QCoro::Task<MpcClient::Page> MpcClient::fetch_page(std::chrono::milliseconds deadline, bool one_off)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(PLAYER_HOST);
    url.setPort(port_);
    url.setPath(QString::fromLatin1(PLAYER_PAGE_PATH));
    QNetworkRequest request(url);
    if (one_off)
        request.setRawHeader("Connection", "close");

    const HttpReply reply = co_await read_http_reply(manager_, request, deadline);
    Page page;
    if (is_closing())
        co_return page;
    switch (reply.outcome) {
    case HttpReply::Outcome::Body:
        // A page that does not decode counts as no answer.
        if (std::optional<QString> text = decode_player_page(reply.body)) {
            page.answered = true;
            page.text = std::move(*text);
        }
        break;
    case HttpReply::Outcome::Status:
        page.answered = true; // without a page
        break;
    case HttpReply::Outcome::TooLarge:
    case HttpReply::Outcome::Failed:
        break;
    }
    co_return page;
}

QCoro::Task<PositionCapture> MpcClient::capture_position()
{
    const Page page = co_await fetch_page(GET_TIME_TIMEOUT, true);
    if (!page.answered)
        co_return PositionCapture{PositionCapture::Outcome::Unreachable};
    if (!page.text)
        co_return PositionCapture{PositionCapture::Outcome::Unreadable};
    const std::optional<QString> line = read_position_line(*page.text);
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
    if (!page.text)
        co_return std::nullopt;
    const std::optional<QString> state = read_state_element(*page.text);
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
    if (!page.text)
        co_return std::nullopt;
    const std::optional<QString> digits = read_position_element(*page.text);
    if (!digits)
        co_return std::nullopt;
    co_return parse_milliseconds(*digits);
}

} // namespace sorvane
