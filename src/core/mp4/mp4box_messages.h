#pragma once

// Reading what MP4Box writes to standard error while it works: progress
// pieces such as "ISO File Writing: |=====     | (26/100)", separated by
// carriage returns and overwritten in place on a terminal, mixed with message
// lines that may carry terminal colour sequences.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace sorvane {

// One progress piece: the stage's name and how far it is.
struct ProgressPiece {
    QString stage;   // "ISO File Writing"
    int percent = 0; // 0 to 100

    friend bool operator==(const ProgressPiece &, const ProgressPiece &) = default;
};

// The piece "NAME: |BAR| (NN/100)" (BAR of '=' and spaces; surrounding
// white space and colour sequences ignored), or nothing for any other text.
std::optional<ProgressPiece> parse_progress_piece(QStringView piece);

// Standard error cut into its pieces at every carriage return and line feed,
// colour sequences removed; empty pieces are left out.
QStringList mp4box_output_pieces(const QString &standard_error);

// The message lines of standard error without the progress pieces and the
// blank pieces MP4Box clears a progress line with: each line followed by a
// line feed, colour sequences removed. Empty when there is no message.
QString mp4box_message_lines(const QString &standard_error);

// The error box of a failed MP4Box run: "MP4Box failed:" and the message
// lines as its text, the whole of standard error (colour sequences removed)
// as its details.
struct Mp4BoxFailureBox {
    QString text;
    QString details;
};
Mp4BoxFailureBox mp4box_failure_box(const QString &standard_error);

} // namespace sorvane
