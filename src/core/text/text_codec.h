#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane {

// UTF-8 with every undecodable byte sequence replaced by U+FFFD; never fails.
QString decode_utf8_lossy(const QByteArray &bytes);

// Strict UTF-8: nothing when any byte sequence is invalid or the text ends in
// the middle of a sequence. A byte-order mark is kept as U+FEFF.
std::optional<QString> decode_utf8_strict(const QByteArray &bytes);

// CR LF and lone CR become LF.
QString normalize_line_ends(QString text);

// The line end that text files are written with on this platform.
QString platform_line_end();

} // namespace sorvane
