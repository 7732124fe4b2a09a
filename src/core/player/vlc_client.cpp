#include "core/player/vlc_client.h"

#include "core/player/http_reply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

bool is_non_negative(double value)
{
    return std::isfinite(value) && value >= 0;
}

} // namespace

std::optional<qint64> vlc_position_ms(double time, double length, double position)
{
    if (!is_non_negative(time) || !is_non_negative(length) || !is_non_negative(position)
        || position > 1)
        return std::nullopt;
    // A time with a fraction is as fine as it gets already.
    if (time != std::floor(time))
        return seconds_to_ms(time);
    double seconds = time;
    if (length > 0 && position > 0) {
        const double low = std::max(time, position * length);
        const double high = std::min(time + 1, position * (length + 1));
        if (low <= high)
            seconds = (low + high) / 2;
    }
    const std::optional<qint64> milliseconds = seconds_to_ms(seconds);
    const std::optional<qint64> whole = seconds_to_ms(time);
    if (!milliseconds || !whole)
        return std::nullopt;
    // Within the second that time names.
    return std::min(*milliseconds, *whole + 999);
}

PlayerResult parse_vlc_status(const QByteArray &body)
{
    if (body.size() > PLAYER_REPLY_MAX_BYTES)
        return PlayerResult::failed(PlayerFailure::BadAnswer);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return PlayerResult::failed(PlayerFailure::BadAnswer);
    const QJsonObject status = document.object();

    // Length and position only refine the time; a missing one counts as 0,
    // one that is there must be a number.
    const QJsonValue time = status.value(QLatin1String("time"));
    const QJsonValue length = status.value(QLatin1String("length"));
    const QJsonValue position = status.value(QLatin1String("position"));
    if (!time.isDouble() || !(length.isUndefined() || length.isDouble())
        || !(position.isUndefined() || position.isDouble()))
        return PlayerResult::failed(PlayerFailure::BadAnswer);
    const std::optional<qint64> milliseconds =
        vlc_position_ms(time.toDouble(), length.toDouble(0), position.toDouble(0));
    if (!milliseconds)
        return PlayerResult::failed(PlayerFailure::BadAnswer);

    const QString state = status.value(QLatin1String("state")).toString();
    PlaybackState playback = PlaybackState::Other;
    if (state == QLatin1String("playing"))
        playback = PlaybackState::Playing;
    else if (state == QLatin1String("paused"))
        playback = PlaybackState::Paused;
    return PlayerResult::ok({*milliseconds, playback});
}

QString vlc_seek_query(qint64 milliseconds, std::optional<qint64> length_ms)
{
    if (length_ms && *length_ms > 0) {
        // The position as a fraction of the length, which VLC's seek takes
        // as "<number>%": exact where the time syntax has whole seconds.
        const qint64 clamped = std::clamp(milliseconds, qint64(0), *length_ms);
        const double percent = double(clamped) * 100.0 / double(*length_ms);
        return QStringLiteral("command=seek&val=%1%25").arg(percent, 0, 'f', 7);
    }
    // VLC's web interface reads val with its Lua parsetime(), which takes the
    // last run of digits as the seconds ("[+ or -][<int>H:][<int>M:][<int>S]",
    // share/lua/http/requests/README.txt): a fraction such as "12.5" would read
    // as 5 s. Whole seconds are all it can be given; a leading sign would make
    // the seek relative.
    const qint64 seconds = (std::max(milliseconds, qint64(0)) + 500) / 1000;
    return QStringLiteral("command=seek&val=%1").arg(seconds);
}

VlcClient::VlcClient() : network_(std::make_shared<QNetworkAccessManager>())
{
    // The player is on this machine: no proxy of the environment applies.
    network_->setProxy(QNetworkProxy::NoProxy);
}

VlcClient::~VlcClient() = default;

void VlcClient::set_address(int port, const QString &password)
{
    port_ = port;
    password_ = password;
}

QCoro::Task<PlayerResult> VlcClient::read(std::chrono::milliseconds timeout)
{
    const QString no_query;
    co_return co_await status(no_query, timeout);
}

QCoro::Task<PlayerResult> VlcClient::seek(qint64 milliseconds, std::optional<qint64> length_ms,
                                          std::chrono::milliseconds timeout)
{
    const QString query = vlc_seek_query(milliseconds, length_ms);
    co_return co_await status(query, timeout);
}

QCoro::Task<PlayerResult> VlcClient::status(QString query, std::chrono::milliseconds timeout)
{
    // Everything the exchange needs is held here, not in the client.
    const std::shared_ptr<QNetworkAccessManager> network = network_;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(QStringLiteral("/requests/status.json"));
    if (!query.isEmpty())
        url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization",
                         "Basic " + (QByteArray(":") + password_.toUtf8()).toBase64());

    const HttpReply reply = co_await read_http_reply(*network, request, timeout);
    switch (reply.outcome) {
    case HttpReply::Outcome::Body:
        co_return parse_vlc_status(reply.body);
    case HttpReply::Outcome::Status:
        co_return PlayerResult::failed(reply.status == 401 ? PlayerFailure::Unauthorized
                                                           : PlayerFailure::BadAnswer);
    case HttpReply::Outcome::TooLarge:
        co_return PlayerResult::failed(PlayerFailure::BadAnswer);
    case HttpReply::Outcome::Failed:
        break;
    }
    co_return PlayerResult::failed(PlayerFailure::CannotConnect);
}

} // namespace sorvane
