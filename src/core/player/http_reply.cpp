#include "core/player/http_reply.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace sorvane {

namespace {

// A reply is deleted once control is back in the event loop: it may still be
// inside its own signal when the awaiting coroutine goes on.
struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Why the transfer was stopped here. Shared with the handlers of the reply's
// signals, which live as long as the reply, a moment longer than the read.
struct Stop {
    bool too_large = false;
    bool time_up = false;
};

int status_of(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

} // namespace

QCoro::Task<HttpReply> read_http_reply(QNetworkAccessManager &manager, QNetworkRequest request,
                                       std::chrono::milliseconds deadline, qsizetype max_bytes)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(request));
    QNetworkReply *raw = reply.get();
    const auto stop = std::make_shared<Stop>();
    // Each stop aborts the reply, which finishes it: the wait below ends.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, stop, max_bytes] {
        if (raw->header(QNetworkRequest::ContentLengthHeader).toLongLong() > max_bytes) {
            stop->too_large = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, stop, max_bytes] {
        if (raw->bytesAvailable() > max_bytes) {
            stop->too_large = true;
            raw->abort();
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, stop] {
        stop->time_up = true;
        raw->abort();
    });
    timer.start(deadline);

    co_await raw;
    timer.stop();

    HttpReply answer;
    const int status = status_of(raw);
    if (status != 0 && status != 200) { // whatever became of its body
        answer.outcome = HttpReply::Outcome::Status;
        answer.status = status;
    } else if (stop->too_large) {
        answer.outcome = HttpReply::Outcome::TooLarge;
    } else if (status == 200 && !stop->time_up && raw->error() == QNetworkReply::NoError) {
        answer.body = raw->readAll();
        answer.status = status;
        answer.outcome = answer.body.size() > max_bytes ? HttpReply::Outcome::TooLarge
                                                        : HttpReply::Outcome::Body;
        if (answer.outcome == HttpReply::Outcome::TooLarge)
            answer.body.clear();
    }
    co_return answer;
}

} // namespace sorvane
