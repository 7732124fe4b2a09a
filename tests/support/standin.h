#pragma once

// Puts the MP4Box stand-in first on the search path under the name "mp4box"
// (or another name: "MP4Box", as GPAC installs it) for the lifetime of the
// object, and scripts it through its environment.

#include "test_helpers.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace sorvane::testing {

class Mp4BoxStandIn {
public:
    // name: without ".exe", which Windows gets added.
    explicit Mp4BoxStandIn(const QString &name = QStringLiteral("mp4box"));
    ~Mp4BoxStandIn();
    Mp4BoxStandIn(const Mp4BoxStandIn &) = delete;
    Mp4BoxStandIn &operator=(const Mp4BoxStandIn &) = delete;

    // The folder that holds the stand-in (first on PATH), and the stand-in.
    QString bin_dir() const;
    QString program() const { return program_; }

    // The argument lists of every run so far, in order.
    QList<QStringList> invocations() const;

    // The next runs do nothing real: they print standard_error (raw bytes),
    // optionally leave a partial output file, and exit with exit_status.
    // command: "info", "add" or empty for both.
    void script_failure(int exit_status, const QByteArray &standard_error = QByteArray(),
                        bool leave_partial_output = false, const QString &command = QString());
    // Scripted output on both streams with exit status 0, for the runner tests.
    void script_output(const QByteArray &standard_output, const QByteArray &standard_error,
                       int exit_status = 0);
    // -info prints the bytes of this file on standard error.
    void report_fixture(const QString &path);
    // A command that writes a file reports pieces progress pieces, pause_ms
    // apart, with half its output written; with hang it then waits forever;
    // with ignore_terminate only a kill ends it.
    void script_pace(int pieces, int pause_ms, bool hang = false, bool ignore_terminate = false);
    // The next writes spoil what they write: "list" renames the last chapter
    // of the chapter list, "track" drops the last chapter of the new chapter
    // track, "second track" keeps the input's chapter tracks besides,
    // "renumbered track" gives the new track an ID one higher than usual.
    void script_tamper(const QString &what);
    // While the next writes run, another program makes the file at path
    // (holding "appeared") unless something stands there.
    void script_appearing_file(const QString &path);
    void clear_script();

    // The bytes of the chapter file that the last "-chap" run was given.
    QByteArray last_chapter_file() const;

private:
    QString write_scratch(const QString &name, const QByteArray &bytes);

    QTemporaryDir dir_;
    QString program_;
    QByteArray old_path_;
};

// A small MP4 file (ftyp, mdat, moov): one sound track (ID 1) of four
// samples that last the movie; chapter_list as the movie's chapter list
// (moov/udta/chpl); chapter_track as a text track (ID 3) that the sound
// track references as its chapters, its first sample at 0 and each lasting
// to the next. Pairs are (milliseconds, name). The movie's tags, pairs
// (name, value) such as ("title", "T"), go in moov/udta/meta/ilst. Without a
// duration the movie lasts 1000 hours (movie timescale 1000).
using TestChapters = QList<QPair<qint64, QByteArray>>;
using TestTags = QList<QPair<QByteArray, QByteArray>>;
QByteArray make_test_mp4(const TestChapters &chapter_list = {}, const TestChapters &chapter_track = {},
                         const TestTags &tags = {}, std::optional<qint64> duration_ms = {});


} // namespace sorvane::testing
