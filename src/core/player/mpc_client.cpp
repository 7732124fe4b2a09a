#include "core/player/mpc_client.h"

#include "core/chapters/chapter_time.h"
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

QString mpc_seek_query(qint64 milliseconds)
{
    // The web interface's seek as MPC-HC reads it (MPC-BE, which grew from the
    // same code, alike): command.html?wm_command=-1&position=H:M:S.ms, where
    // wm_command -1 is its CMD_SETPOS. The fields are read as
    // "%d%c%d%c%d%c%d", so the milliseconds are a whole number: all three
    // digits are sent. With no file open the command fails and the page
    // answers with a redirect to its "not found" page. Read in
    // https://github.com/clsid2/mpc-hc, src/mpc-hc/WebClientSocket.cpp
    // (CWebClientSocket::OnCommand) and src/mpc-hc/WebServer.cpp
    // (CWebServer::OnRequest).
    return QStringLiteral("wm_command=-1&position=") + ms_to_time(std::max(milliseconds, qint64(0)));
}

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

QNetworkRequest MpcClient::request_for(const char *path, const QString &query) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(PLAYER_HOST);
    url.setPort(port_);
    url.setPath(QString::fromLatin1(path));
    if (!query.isEmpty())
        url.setQuery(query);
    return QNetworkRequest(url);
}

QCoro::Task<MpcClient::Page> MpcClient::fetch_page(std::chrono::milliseconds deadline, bool one_off)
{
    QNetworkRequest request = request_for(PLAYER_PAGE_PATH);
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
    const PlayerPoll poll = co_await poll_state();
    co_return poll.state;
}

QCoro::Task<PlayerPoll> MpcClient::poll_state()
{
    const Page page = co_await fetch_page(POLL_TIMEOUT, false);
    PlayerPoll poll{page.answered, std::nullopt};
    if (!page.text)
        co_return poll;
    if (const std::optional<QString> state = read_state_element(*page.text)) {
        if (*state == QStringLiteral("2"))
            poll.state = PlaybackState::Playing;
        else if (*state == QStringLiteral("1"))
            poll.state = PlaybackState::Paused;
        else
            poll.state = PlaybackState::Other;
    }
    co_return poll;
}

QCoro::Task<SeekOutcome> MpcClient::seek_to(qint64 milliseconds)
{
    QNetworkRequest request = request_for(PLAYER_COMMAND_PATH, mpc_seek_query(milliseconds));
    // The player closes the connection after each answer anyway.
    request.setRawHeader("Connection", "close");
    const HttpReply reply = co_await read_http_reply(manager_, request, MPC_SEEK_TIMEOUT);
    switch (reply.outcome) {
    case HttpReply::Outcome::Body:
    case HttpReply::Outcome::TooLarge: // a 200 answer: the seek was taken
        co_return SeekOutcome::Done;
    case HttpReply::Outcome::Status:
        co_return SeekOutcome::NotTaken;
    case HttpReply::Outcome::Failed:
        break;
    }
    co_return SeekOutcome::Unreachable;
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
