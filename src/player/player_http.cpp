/*
 * Fetches the player's status page over HTTP, either on a connection of its own or on one that
 * PlayerSession keeps. Both ways set up the client in make_client and read the answer in
 * request_page. A failed exchange and an answer with an error status stay distinct: a 404 is a
 * page with status 404, not an exchange error.
 */
#include "player/player_http.h"

#include "common/text_codec.h"

#include <httplib.h>

#include <string>

namespace sorvane {

namespace {

const char *const PLAYER_HOST = "127.0.0.1";

std::unique_ptr<httplib::Client> make_client(int port, std::chrono::milliseconds timeout,
                                             bool keep_alive)
{
    auto client = std::make_unique<httplib::Client>(PLAYER_HOST, port);
    // The bound holds for each phase separately, so a whole request may take longer than timeout.
    client->set_connection_timeout(timeout);
    client->set_read_timeout(timeout);
    client->set_write_timeout(timeout);
    client->set_keep_alive(keep_alive);
    return client;
}

PlayerReply request_page(httplib::Client &client)
{
    const httplib::Result result = client.Get(PLAYER_PAGE_PATH);
    PlayerReply reply;
    if (!result) {
        reply.exchange_error = QString::fromStdString(httplib::to_string(result.error()));
        return reply;
    }
    const std::string &body = result->body;
    reply.page = PlayerPage{result->status,
                            decode_utf8_lossy(QByteArray(body.data(), qsizetype(body.size())))};
    return reply;
}

} // namespace

PlayerReply fetch_player_page(int port, std::chrono::milliseconds timeout)
{
    const auto client = make_client(port, timeout, false);
    return request_page(*client);
}

PlayerSession::PlayerSession(std::chrono::milliseconds timeout) : timeout_(timeout) {}

PlayerSession::~PlayerSession() = default;

PlayerReply PlayerSession::get(int port)
{
    // The client is made on the first call. A changed port replaces it, and the old connection
    // goes with it.
    if (!client_ || port_ != port) {
        client_ = make_client(port, timeout_, true);
        port_ = port;
    }
    return request_page(*client_);
}

} // namespace sorvane
