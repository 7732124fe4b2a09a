// What the player links make of the players' answers, apart from any
// connection: mpv's replies, VLC's status, the pause events of polled states,
// and the capture offset.

#include "core/player/capture_offset.h"
#include "core/player/mpv_client.h"
#include "core/player/player_choice.h"
#include "core/player/player_link_help.h"
#include "core/settings/settings.h"
#include "core/player/player_reading.h"
#include "core/player/vlc_client.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace sorvane;

namespace {

// Stands for a missing result in the expected columns. The tests turn an empty optional into it,
// so one comparison covers both cases. It works because the real results in those columns are zero
// or more.
constexpr qint64 NONE = -1;

QJsonObject json(const char *text)
{
    // Text that does not parse gives an empty object and no error, so a mistyped row would act
    // like a reply without fields.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// The tests work on literal replies and values. Only remembered_choice writes to disk, in a
// temporary directory of its own.
class TestPlayerReadings : public QObject {
    Q_OBJECT

private slots:
    // A reply to get_property time-pos; position NONE: no position.
    void mpv_position_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("position");

        QTest::newRow("as mpv writes it") << QByteArray("{\"data\":12.360000,\"request_id\":6,\"error\":\"success\"}") << qint64(12360);
        // 1.2345 s is 1234.5 ms, and the half goes up to 1235. In the next row 3599999.4 ms goes
        // down, so the time does not jump to the full hour.
        QTest::newRow("rounded to the nearest ms, up") << QByteArray("{\"data\":1.2345,\"error\":\"success\"}") << qint64(1235);
        QTest::newRow("rounded to the nearest ms, down") << QByteArray("{\"data\":3599.9994,\"error\":\"success\"}") << qint64(3599999);
        // Zero is a real position, the start of the file, and must not be taken for a missing one.
        QTest::newRow("zero") << QByteArray("{\"data\":0,\"error\":\"success\"}") << qint64(0);
        QTest::newRow("no file loaded") << QByteArray("{\"request_id\":1,\"error\":\"property unavailable\"}") << NONE;
        // The error field decides before the data does: a usable number is refused unless the
        // field says success, and a missing field does not count as success.
        QTest::newRow("error with data") << QByteArray("{\"data\":5.0,\"error\":\"property unavailable\"}") << NONE;
        QTest::newRow("no error field") << QByteArray("{\"data\":5.0}") << NONE;
        QTest::newRow("null") << QByteArray("{\"data\":null,\"error\":\"success\"}") << NONE;
        QTest::newRow("negative") << QByteArray("{\"data\":-0.5,\"error\":\"success\"}") << NONE;
        QTest::newRow("a string") << QByteArray("{\"data\":\"12.5\",\"error\":\"success\"}") << NONE;
        // In milliseconds this is far outside the range of qint64. Converting such a double is
        // undefined in C++, so it has to be refused before the conversion.
        QTest::newRow("beyond any video") << QByteArray("{\"data\":1e300,\"error\":\"success\"}") << NONE;
    }

    void mpv_position()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, position);
        QCOMPARE(mpv_position_ms(json(reply)).value_or(NONE), position);
    }

    void mpv_pause_flag_reads_only_booleans()
    {
        QCOMPARE(mpv_pause_flag(json("{\"data\":true,\"error\":\"success\"}")), std::optional(true));
        QCOMPARE(mpv_pause_flag(json("{\"data\":false,\"error\":\"success\"}")), std::optional(false));
        // The number 1 is not taken for true. As with the position, a reply that reports an error
        // gives nothing even when its data is well formed.
        QVERIFY(!mpv_pause_flag(json("{\"data\":1,\"error\":\"success\"}")));
        QVERIFY(!mpv_pause_flag(json("{\"data\":true,\"error\":\"property unavailable\"}")));
    }

    // VLC's whole-second time refined by position x length; truth: the time the
    // player stood at, where the case has one. VLC's length is the true length
    // rounded down.
    void vlc_position_data()
    {
        // The truth lies between time and time + 1, and also between position x length and
        // position x (length + 1), since the length was rounded down. The result is the middle of
        // the overlap. For the first row that is 12 to 13 and 11.709 to 12.113, so 12 to 12.113,
        // with its middle at 12.057 s.
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("position");
        QTest::addColumn<qint64>("expected");

        // 12.0 s into 29.72 s, as VLC reported it: time alone would be exact
        // here, position x length 0.29 s early; the middle of the overlap is
        // 57 ms late.
        QTest::newRow("seek to 12 s of 29.72 s") << 12.0 << 29.0 << 0.40376850962639 << qint64(12057);
        // 14.86 s of 29.72 s (VLC: time 14, position 0.5): time alone is
        // 0.86 s early, position x length 0.36 s; the middle 0.11 s.
        QTest::newRow("half of 29.72 s") << 14.0 << 29.0 << 0.5 << qint64(14750);
        // The second range is 0.879 to 0.909 s and lies wholly inside the first second, so its
        // middle, 0.894 s, is the result.
        QTest::newRow("0.9 s of 29.72 s") << 0.0 << 29.0 << 0.030300874263048 << qint64(894);
        // A whole-second length: the overlap starts at the truth.
        QTest::newRow("6.4 s of 30 s") << 6.0 << 30.0 << 0.21334013342857 << qint64(6507);
        QTest::newRow("nothing playing") << 0.0 << 0.0 << 0.0 << qint64(0);
        QTest::newRow("no length: the whole second") << 17.0 << 0.0 << 0.3 << qint64(17000);
        // 0.5 x 100 gives 50 to 50.5 s, far from 10 to 11 s. The time wins, and the position is
        // dropped.
        QTest::newRow("ranges do not meet: the whole second") << 10.0 << 100.0 << 0.5 << qint64(10000);
        // The ranges 10 to 11 and 11 to 12 only touch at 11 s. The result stops 1 ms short of it,
        // so it still falls in the second that VLC reported.
        QTest::newRow("never past the second of time") << 10.0 << 11.0 << 1.0 << qint64(10999);
        // Such a time is only rounded to the millisecond, 12345.6 to 12346. The 27 s that position
        // x length would give has no influence.
        QTest::newRow("a time with a fraction is kept") << 12.3456 << 30.0 << 0.9 << qint64(12346);
        // Values out of range give nothing at all. They do not fall back to the whole second, even
        // where the time itself would be usable. A position of exactly 1 is still in range, as an
        // earlier row shows.
        QTest::newRow("negative time") << -1.0 << 30.0 << 0.0 << NONE;
        QTest::newRow("negative length") << 1.0 << -30.0 << 0.1 << NONE;
        QTest::newRow("negative position") << 1.0 << 30.0 << -0.1 << NONE;
        QTest::newRow("position above 1") << 1.0 << 30.0 << 1.5 << NONE;
        QTest::newRow("infinite time") << std::numeric_limits<double>::infinity() << 30.0 << 0.1 << NONE;
        // Comparisons with NaN are false, so a plain test for a negative time would let it
        // through. It needs a check of its own.
        QTest::newRow("time not a number") << std::numeric_limits<double>::quiet_NaN() << 30.0 << 0.1 << NONE;
    }

    void vlc_position()
    {
        QFETCH(double, time);
        QFETCH(double, length);
        QFETCH(double, position);
        QFETCH(qint64, expected);
        QCOMPARE(vlc_position_ms(time, length, position).value_or(NONE), expected);
    }

    // A status reply; position NONE: a bad answer.
    void vlc_status_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("state");

        const int playing = int(PlaybackState::Playing);
        const int paused = int(PlaybackState::Paused);
        const int other = int(PlaybackState::Other);
        // The same numbers as the seek to 12 s above, now taken from JSON, so the same 12057 is
        // expected. Fields that are not needed, such as volume, do no harm.
        QTest::newRow("paused") << QByteArray("{\"time\":12,\"length\":29,\"position\":0.40376850962639,\"state\":\"paused\",\"volume\":0}") << qint64(12057) << paused;
        QTest::newRow("playing") << QByteArray("{\"time\":6,\"length\":30,\"position\":0.21334013342857,\"state\":\"playing\"}") << qint64(6507) << playing;
        // Stopped is a good answer with position 0, not a failure. Its state is Other, which the
        // pause detector treats differently from a failed poll.
        QTest::newRow("stopped") << QByteArray("{\"time\":0,\"length\":0,\"position\":0,\"state\":\"stopped\"}") << qint64(0) << other;
        // Only the time is required. Without length and position the whole second stands, and a
        // missing or non-text state becomes Other.
        QTest::newRow("no state") << QByteArray("{\"time\":3}") << qint64(3000) << other;
        QTest::newRow("state of another kind") << QByteArray("{\"time\":3,\"state\":1}") << qint64(3000) << other;
        // The 0 in the state column of the refused rows is a filler: the test returns before it
        // compares the state.
        QTest::newRow("no time") << QByteArray("{\"length\":30,\"position\":0.5,\"state\":\"paused\"}") << NONE << 0;
        QTest::newRow("time as text") << QByteArray("{\"time\":\"12\",\"state\":\"paused\"}") << NONE << 0;
        QTest::newRow("time null") << QByteArray("{\"time\":null,\"state\":\"paused\"}") << NONE << 0;
        QTest::newRow("negative time") << QByteArray("{\"time\":-5,\"state\":\"paused\"}") << NONE << 0;
        // A length or position may be missing, but one that is there with the wrong type or out of
        // range spoils the whole answer.
        QTest::newRow("position as text") << QByteArray("{\"time\":5,\"length\":30,\"position\":\"0.2\"}") << NONE << 0;
        QTest::newRow("negative position") << QByteArray("{\"time\":5,\"length\":30,\"position\":-0.2}") << NONE << 0;
        QTest::newRow("length as text") << QByteArray("{\"time\":5,\"length\":\"30\",\"position\":0.2}") << NONE << 0;
        QTest::newRow("malformed") << QByteArray("{\"time\":5,\"state\":\"paused\"") << NONE << 0;
        QTest::newRow("an array") << QByteArray("[{\"time\":5}]") << NONE << 0;
        QTest::newRow("empty") << QByteArray() << NONE << 0;
        QTest::newRow("an HTML page") << QByteArray("<html><body>401 Unauthorized</body></html>") << NONE << 0;
        // The JSON is complete and its fields are good, so the size alone is the reason for
        // refusal. The padding fills the limit by itself, and the text around it goes beyond.
        QTest::newRow("over the size limit")
            << QByteArray("{\"time\":5,\"state\":\"paused\",\"pad\":\"")
                   .append(QByteArray(PLAYER_REPLY_MAX_BYTES, 'x'))
                   .append("\"}")
            << NONE << 0;
    }

    void vlc_status()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, position);
        QFETCH(int, state);
        const PlayerResult result = parse_vlc_status(body);
        if (position == NONE) {
            QVERIFY(!result);
            // The kind of failure is checked too, so a bad reply stays distinct from other
            // failures. The return keeps the checks below from reading a result that is not there.
            QCOMPARE(result.failure(), PlayerFailure::BadAnswer);
            return;
        }
        QVERIFY(result);
        QCOMPARE(result->position_ms, position);
        QCOMPARE(int(result->state), state);
    }

    void pause_detector_fires_on_playing_to_paused_only()
    {
        using S = PlaybackState;
        // One detector goes through all the steps, so each expectation depends on the updates
        // before it. Moving or removing a line changes what the later ones test.
        PauseDetector detector;
        QVERIFY(!detector.update(S::Paused));   // nothing seen before
        QVERIFY(!detector.update(S::Playing));
        QVERIFY(!detector.update(std::nullopt)); // a failed poll keeps "playing"
        QVERIFY(detector.update(S::Paused));
        // The pause was reported by the update before. Staying paused must not report it again on
        // each poll.
        QVERIFY(!detector.update(S::Paused));
        QVERIFY(!detector.update(S::Playing));
        // Unlike a failed poll, Other replaces the remembered Playing, so the Paused that follows
        // is no pause event.
        QVERIFY(!detector.update(S::Other));     // stopped in between
        QVERIFY(!detector.update(S::Paused));
        QVERIFY(!detector.update(S::Playing));
        // The reset forgets the Playing just seen, so the next Paused counts as a first state and
        // does not fire.
        detector.reset();
        QVERIFY(!detector.update(S::Paused));
    }

    // The offset field's text; tenths NONE: refused.
    void capture_offset_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tenths");

        QTest::newRow("default") << "0.0" << qint64(0);
        QTest::newRow("whole seconds") << "3" << qint64(30);
        QTest::newRow("tenths") << "0.3" << qint64(3);
        QTest::newRow("white space around") << " 2.5 " << qint64(25);
        QTest::newRow("leading zero") << "02.5" << qint64(25);
        QTest::newRow("maximum") << "10.0" << qint64(100);
        QTest::newRow("above the maximum") << "10.1" << NONE;
        QTest::newRow("far above") << "99" << NONE;
        // The value would be 1, well within the maximum. It is refused for its form, while the
        // single leading zero in 02.5 is allowed.
        QTest::newRow("long run of digits") << "0000000000001" << NONE;
        // A second decimal is refused, not rounded, since the offset is kept in whole tenths.
        QTest::newRow("hundredths") << "0.25" << NONE;
        QTest::newRow("negative") << "-0.5" << NONE;
        QTest::newRow("plus sign") << "+0.5" << NONE;
        QTest::newRow("comma") << "0,5" << NONE;
        QTest::newRow("point without decimal") << "5." << NONE;
        QTest::newRow("point without whole part") << ".5" << NONE;
        QTest::newRow("empty") << "" << NONE;
        QTest::newRow("unit") << "1 s" << NONE;
        // U+0661 is a digit one in Unicode but not an ASCII digit. A check that accepts all
        // Unicode digits would let it pass.
        QTest::newRow("other digits") << QStringLiteral(u"\u0661.0") << NONE;
    }

    void capture_offset_text()
    {
        QFETCH(QString, text);
        QFETCH(qint64, tenths);
        const std::optional<int> parsed = parse_capture_offset(text);
        QCOMPARE(parsed ? qint64(*parsed) : NONE, tenths);
        // Every accepted text must survive formatting and parsing again. Both 02.5 and 2.5 with
        // spaces give 25, which is written as 2.5 and read back as 25.
        if (parsed)
            QCOMPARE(parse_capture_offset(format_capture_offset(*parsed)), parsed);
    }

    void capture_offset_formats_with_one_decimal()
    {
        QCOMPARE(format_capture_offset(CAPTURE_OFFSET_DEFAULT_TENTHS), "0.0");
        QCOMPARE(format_capture_offset(25), "2.5");
        QCOMPARE(format_capture_offset(100), "10.0");
    }

    void capture_offset_applied_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("no offset") << qint64(83456) << 0 << qint64(83456);
        // A tenth is 100 ms and the offset is subtracted: 83456 - 3 x 100 = 83156.
        QTest::newRow("tenths") << qint64(83456) << 3 << qint64(83156);
        QTest::newRow("maximum") << qint64(83456) << 100 << qint64(73456);
        QTest::newRow("down to zero exactly") << qint64(2500) << 25 << qint64(0);
        // 1200 - 2500 would be -1300, so the result stops at 0.
        QTest::newRow("never below zero") << qint64(1200) << 25 << qint64(0);
        QTest::newRow("zero stays zero") << qint64(0) << 100 << qint64(0);
        // The stop at zero is for positions that start at zero or above. A negative one is passed
        // on unchanged, neither raised to 0 nor lowered by the 500 ms.
        QTest::newRow("a negative position is left alone") << qint64(-1000) << 5 << qint64(-1000);
        // 1000 tenths are cut to the maximum of 100, which is 10 s: 60000 - 10000 = 50000. A
        // negative offset must not move the position forward.
        QTest::newRow("an offset above the maximum counts as the maximum") << qint64(60000) << 1000 << qint64(50000);
        QTest::newRow("a negative offset counts as none") << qint64(60000) << -5 << qint64(60000);
    }

    void capture_offset_applied()
    {
        QFETCH(qint64, position);
        QFETCH(int, tenths);
        QFETCH(qint64, expected);
        QCOMPARE(apply_capture_offset(position, tenths), expected);
    }
    // The remembered choice as read back; a hand-edited value that does not
    // read falls back to its default, the others stay.
    void remembered_choice_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("vlc_port");
        QTest::addColumn<int>("offset_tenths");

        // The empty key means that nothing is overwritten after saving. The other rows replace one
        // stored value each, and the remaining columns show that the rest is kept.
        QTest::newRow("as written") << "" << "" << "vlc" << 9091 << 15;
        QTest::newRow("unknown player") << "player/kind" << "winamp" << "default" << 9091 << 15;
        // A port number ends at 65535. Neither this nor the 80x below is cut down to something
        // usable; both give the default 8080.
        QTest::newRow("port out of range") << "player/vlc-port" << "70000" << "vlc" << 8080 << 15;
        QTest::newRow("port not a number") << "player/vlc-port" << "80x" << "vlc" << 8080 << 15;
        // The setting holds seconds as text, so the 15 tenths of the choice correspond to 1.5. A
        // stored offset above the maximum falls back to 0, whereas apply_capture_offset cuts it to
        // the maximum.
        QTest::newRow("offset above 10 s") << "capture/offset" << "10.5" << "vlc" << 9091 << 0;
        QTest::newRow("negative offset") << "capture/offset" << "-1.0" << "vlc" << 9091 << 0;
    }

    void remembered_choice()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, kind);
        QFETCH(int, vlc_port);
        QFETCH(int, offset_tenths);
        QTemporaryDir dir;
        // A file of its own keeps the test away from the user's real settings. The directory is
        // declared first so that it outlives the settings object, which may still write to the
        // file when it is destroyed.
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // The MPC-BE port is not set here, so the 13579 expected at the end is its default.
        sorvane::PlayerChoice written;
        written.kind = sorvane::PlayerKind::Vlc;
        written.vlc_port = 9091;
        written.mpc_hc_port = 4001;
        written.mpv_server = QStringLiteral("/run/user/mpv.sock");
        written.offset_tenths = 15;
        sorvane::save_player_choice(settings, written);
        if (!key.isEmpty())
            settings.setValue(key, value);

        const sorvane::PlayerChoice read = sorvane::load_player_choice(settings);
        // A name that is not listed would quietly give the enum's zero value, so a new kind in the
        // rows above needs an entry here.
        const QHash<QString, sorvane::PlayerKind> kinds{{"vlc", sorvane::PlayerKind::Vlc},
                                                        {"mpc-be", sorvane::PlayerKind::MpcBe},
                                                        {"default", sorvane::default_player_kind()}};
        QCOMPARE(read.kind, kinds.value(kind));
        QCOMPARE(read.vlc_port, vlc_port);
        QCOMPARE(read.offset_tenths, offset_tenths);
        QCOMPARE(read.mpc_hc_port, 4001);
        QCOMPARE(read.mpc_be_port, 13579);
        QCOMPARE(read.mpv_server, written.mpv_server);
    }

    // The address each player is asked at comes from its own field of the
    // choice, and the how-to names the setting that makes it answer there.
    void link_help_data()
    {
        QTest::addColumn<sorvane::PlayerKind>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("how_to");

        QTest::newRow("MPC-BE") << sorvane::PlayerKind::MpcBe << "127.0.0.1:4000"
                                << QStringList{"In MPC-BE:", "Web Interface", "Listen on port:",
                                               "4000"};
        QTest::newRow("MPC-HC") << sorvane::PlayerKind::MpcHc << "127.0.0.1:4001"
                                << QStringList{"In MPC-HC:", "Listen on port:", "4001"};
        // The address for mpv is the socket path itself, not a host and port.
        QTest::newRow("mpv") << sorvane::PlayerKind::Mpv << "/run/user/mpv.sock"
                             << QStringList{"--input-ipc-server=/run/user/mpv.sock"};
        QTest::newRow("VLC") << sorvane::PlayerKind::Vlc << "127.0.0.1:9091"
                             << QStringList{"--extraintf http", "--http-port 9091",
                                            "--http-password"};
    }

    void link_help()
    {
        QFETCH(sorvane::PlayerKind, kind);
        QFETCH(QString, address);
        QFETCH(QStringList, how_to);
        sorvane::PlayerChoice choice;
        choice.kind = kind;
        // All the addresses are filled in with different values whatever the kind is. If help for
        // one player took the field of another, the address would not match.
        choice.mpc_be_port = 4000;
        choice.mpc_hc_port = 4001;
        choice.mpv_server = QStringLiteral("/run/user/mpv.sock");
        choice.vlc_port = 9091;
        const sorvane::PlayerLinkHelp help = sorvane::player_link_help(choice);
        QCOMPARE(help.address, address);
        // Only the listed parts must occur, so the wording around them can change freely. On
        // failure the whole text is shown.
        for (const QString &part : how_to)
            QVERIFY2(help.how_to_start.contains(part), qPrintable(help.how_to_start));
    }
};

QTEST_APPLESS_MAIN(TestPlayerReadings)
#include "test_player_readings.moc"
