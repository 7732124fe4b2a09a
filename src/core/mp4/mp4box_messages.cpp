/*
 * Sorts MP4Box's standard error into progress and messages. The text is cut into pieces, those
 * that parse as progress are left out, and the rest becomes the failure text.
 */
#include "core/mp4/mp4box_messages.h"

#include "core/mp4/mp4box_runner.h"

#include <QRegularExpression>

namespace sorvane {

std::optional<ProgressPiece> parse_progress_piece(QStringView piece)
{
    // For example, "Importing: |=====     | (50/100)" gives the stage "Importing" and 50.
    static const QRegularExpression expression(
        QStringLiteral("^\\s*(?<stage>[^|]*?): \\|[= ]*\\| \\((?<percent>[0-9]{1,3})/100\\)\\s*$"));
    const QString text = strip_terminal_escapes(piece.toString());
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int percent = match.capturedView(u"percent").toInt();
    // Three digits can reach 999; a piece above 100 is no progress and so stays among the
    // messages.
    if (percent > 100)
        return std::nullopt;
    return ProgressPiece{match.captured(u"stage"), percent};
}

QStringList mp4box_output_pieces(const QString &standard_error)
{
    // A carriage return redraws a progress line in place, so each redraw becomes a piece; the
    // empty part within "\r\n" is skipped.
    static const QRegularExpression separator(QStringLiteral("[\\r\\n]"));
    return strip_terminal_escapes(standard_error).split(separator, Qt::SkipEmptyParts);
}

QString mp4box_message_lines(const QString &standard_error)
{
    QString lines;
    for (const QString &piece : mp4box_output_pieces(standard_error)) {
        if (piece.trimmed().isEmpty() || parse_progress_piece(piece))
            continue;
        lines += piece + QLatin1Char('\n');
    }
    return lines;
}

Mp4BoxFailureBox mp4box_failure_box(const QString &standard_error)
{
    return {QStringLiteral("MP4Box failed:\n") + mp4box_message_lines(standard_error),
            strip_terminal_escapes(standard_error)};
}

} // namespace sorvane
