#pragma once

// Reading MPC-BE's status page ("/variables.html"). Two readings are used: the
// line reading takes the playback position from the eighth text line of the
// page's body ("Get Time"); the element reading takes the state and position
// from their <p id="..."> elements (pause detection). MPC-HC serves the same
// page. The page is scanned, never matched with a pattern over its whole body,
// so that any size of page reads the same way.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// The page's text: the body of the player's answer decoded as UTF-8 with
// undecodable bytes replaced; nothing when the body is larger than
// PLAYER_REPLY_MAX_BYTES, so that no time is ever read from such a page.
std::optional<QString> decode_player_page(const QByteArray &body);

// The non-empty text lines of the page: the content of the first body element
// with every tag deleted (or, without a body element, the raw page text), split
// at line feeds, each line trimmed.
QStringList player_page_lines(const QString &page);

// The eighth text line, which holds the position in milliseconds; nothing when
// the page has seven text lines or fewer.
std::optional<QString> read_position_line(const QString &page);

// The trimmed text of the state element <p id="state">...</p>; nothing when the
// element is missing or holds only white space.
std::optional<QString> read_state_element(const QString &page);

// The digits of the position element <p id="position">...</p>; nothing when
// there is no such element with bare digits.
std::optional<QString> read_position_element(const QString &page);

// A whole number of milliseconds: decimal digits with an optional sign; nothing
// for any other text (point, unit, white space) or a value beyond 64 bits. A
// negative position is written as a negative chapter time.
std::optional<qint64> parse_milliseconds(const QString &text);

} // namespace sorvane
