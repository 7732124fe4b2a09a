#pragma once

// VLC's web interface (-I http, or the "Web" main interface): the status reply
// /requests/status.json, behind HTTP basic authentication with an empty user
// name and the interface's password.

#include "core/player/player_reading.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace sorvane {

// The position VLC's status gives, in milliseconds. VLC reports time and
// length in whole seconds (time rounded down, length too) and position as the
// fraction of the true length that has played. From these the true time lies
// both in [time, time + 1) and in [position * length, position * (length + 1));
// the middle of where the two ranges overlap is taken. Without a usable
// fraction (no length, nothing playing) it is time, to the second. Nothing for
// a negative or non-finite value, or a fraction outside 0 to 1.
std::optional<qint64> vlc_position_ms(double time, double length, double position);

// A status reply read as JSON: state "playing" or "paused" (anything else is
// Other) and the position as above. BadAnswer for a reply that is not a JSON
// object, lacks a numeric time, or holds a negative or non-numeric time,
// length or position.
PlayerResult parse_vlc_status(const QByteArray &body);

// The query of the status reply that seeks to milliseconds. With the media's
// length known (length_ms > 0): "command=seek&val=PERCENT%" (the "%" escaped
// as %25), a fraction of the length with seven decimals, on which VLC lands
// to the millisecond. Without it: "command=seek&val=SECONDS", in whole
// seconds rounded to the nearest (halves up), all that VLC's time syntax
// takes. A negative time counts as 0; one past the end goes to the end.
QString vlc_seek_query(qint64 milliseconds, std::optional<qint64> length_ms = std::nullopt);

// Asks one VLC on the loopback address. Each read is one request bounded as a
// whole by its time-out; a read under way goes on to its end (or time-out)
// when the client is destroyed.
class VlcClient {
public:
    VlcClient();
    ~VlcClient();
    VlcClient(const VlcClient &) = delete;
    VlcClient &operator=(const VlcClient &) = delete;

    void set_address(int port, const QString &password);
    int port() const { return port_; }

    // CannotConnect without a connection or a whole answer in time;
    // Unauthorized when VLC refuses the password; BadAnswer for any other
    // answer than a status reply of at most PLAYER_REPLY_MAX_BYTES that reads.
    QCoro::Task<PlayerResult> read(std::chrono::milliseconds timeout);

    // Has VLC seek to milliseconds (see vlc_seek_query; length_ms is the
    // media's, when known) and
    // gives the status it answers with, as read() does.
    QCoro::Task<PlayerResult> seek(qint64 milliseconds, std::optional<qint64> length_ms,
                                   std::chrono::milliseconds timeout);

private:
    // The status reply to /requests/status.json with query (none: a read).
    QCoro::Task<PlayerResult> status(QString query, std::chrono::milliseconds timeout);

    std::shared_ptr<QNetworkAccessManager> network_;
    int port_ = 0;
    QString password_;
};

} // namespace sorvane
