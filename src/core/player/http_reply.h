#pragma once

// One HTTP GET to a player's web interface, bounded in time and size: the way
// the MPC and VLC clients read their players' answers.

#include "core/player/player_reading.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoroTask>

#include <chrono>

class QNetworkAccessManager;

namespace sorvane {

struct HttpReply {
    enum class Outcome {
        Body,     // a 200 answer, read whole: body holds it
        Status,   // an answer with another status (in status); its body is not read
        TooLarge, // a 200 answer whose body is larger than the limit; never read
        Failed,   // no whole answer before the deadline: no connection, broken
                  // HTTP, an answer cut short, time up, or the request aborted
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray body;
};

// Sends request through manager and reads the answer. The whole exchange, from
// the connection to the last byte, ends by deadline; an answer whose status
// came in by then counts as that answer. Redirects are never followed (a
// redirect is an answer with its status), and nothing comes from a cache. The
// transfer stops as soon as the answer is known to be larger than max_bytes. A
// request of manager aborted meanwhile (a client that closes) ends the read at
// once, as Failed.
QCoro::Task<HttpReply> read_http_reply(QNetworkAccessManager &manager, QNetworkRequest request,
                                       std::chrono::milliseconds deadline,
                                       qsizetype max_bytes = PLAYER_REPLY_MAX_BYTES);

} // namespace sorvane
