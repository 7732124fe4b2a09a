// The analysis of media made here by Debian tools: speech from espeak-ng
// with pauses of known places and lengths, concatenated by ffmpeg into a
// 20-minute AAC audiobook; a video of scenes of known lengths (ffmpeg's test
// sources, a fade and a black gap). The made media are kept for the run of
// this program in one temporary folder.

#include "core/analysis/analysis_cache.h"
#include "core/analysis/analysis_engine.h"
#include "core/analysis/media_analysis.h"

#include "test_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace sorvane;

namespace {

bool run_tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The 16-bit mono samples of a WAV file espeak-ng or ffmpeg wrote.
QList<qint16> wav_samples(const QString &path)
{
    const QByteArray bytes = testing::read_bytes(path);
    const qsizetype data = bytes.indexOf("data");
    if (data < 0)
        return {};
    QList<qint16> samples((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.constData() + data + 8, size_t(samples.size()) * 2);
    return samples;
}

// A clip cut hard where its speech is loud (the first and the last sample
// above -20 dBFS): the pause after it starts exactly where it ends, not
// somewhere in the fading tail of its last word.
QList<qint16> cut_to_speech(const QList<qint16> &samples)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) > 3277) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? QList<qint16>() : samples.mid(first, last + 1 - first);
}

QByteArray wav_bytes(const QList<qint16> &samples, int rate)
{
    QByteArray bytes;
    const auto put32 = [&](quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    const auto put16 = [&](quint16 value) {
        bytes.append(char(value & 0xff));
        bytes.append(char(value >> 8));
    };
    const quint32 data = quint32(samples.size() * 2);
    bytes.append("RIFF");
    put32(36 + data);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(quint32(rate));
    put32(quint32(rate * 2));
    put16(2);
    put16(16);
    bytes.append("data");
    put32(data);
    bytes.append(reinterpret_cast<const char *>(samples.constData()), data);
    return bytes;
}

constexpr int SPEECH_RATE = 22050;

struct MadeSilence {
    qint64 start_ms;
    qint64 end_ms;
};

QList<qint64> edges_of(const QList<Silence> &silences)
{
    QList<qint64> edges;
    for (const Silence &silence : silences)
        edges << silence.start_ms << silence.end_ms;
    return edges;
}

AnalysisOptions uncached(AnalysisOptions options = {})
{
    options.use_cache = false;
    return options;
}

AnalysisResult analysed(const QString &path, const AnalysisOptions &options)
{
    AnalysisControl control;
    AnalysisOutcome outcome = analyse_media(MediaInput{path, {}}, options, control);
    if (!outcome.result) {
        qWarning("analysis failed: %s", qPrintable(outcome.error));
        return {};
    }
    return *outcome.result;
}

} // namespace

class TestMediaAnalysis : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void silences_in_speech();
    void parts_stitch_like_one_pass_data();
    void parts_stitch_like_one_pass();
    void waveform_levels();
    void scene_cuts_and_black();
    void keyframe_pass();
    void progress_and_cancel();
    void cache_hit_and_invalidation();
    void unreadable_refused_data();
    void unreadable_refused();

private:
    QString make_audiobook();
    QString make_scenes();
    QString short_audio();

    QTemporaryDir media_;
    QString book_;
    QList<MadeSilence> made_;  // pauses of at least 1.5 s
    QList<MadeSilence> short_pauses_;
    qint64 book_ms_ = 0;
    QString scenes_;
    std::optional<AnalysisResult> book_result_;
};

void TestMediaAnalysis::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        QSKIP("ffmpeg or espeak-ng is not installed");
    QVERIFY(media_.isValid());
    book_ = make_audiobook();
    QVERIFY(!book_.isEmpty());
    scenes_ = make_scenes();
    QVERIFY(!scenes_.isEmpty());
}

// Four spoken clips, each followed by a pause, again and again up to 20
// minutes. The pauses of 1.7 s and more are silences; those of 1.3 s and
// less are not.
QString TestMediaAnalysis::make_audiobook()
{
    const QDir dir(media_.path());
    const QStringList texts = {
        QStringLiteral("The quick brown fox jumps over the lazy dog. Then it runs into the forest, "
                       "where nobody can see it any more."),
        QStringLiteral("Chapter two begins here. She opened the door and looked outside at the "
                       "rain, thinking about what the letter had said."),
        QStringLiteral("Nobody answered. The house was quiet, and the clock in the hall struck "
                       "seven as the last light faded."),
        QStringLiteral("In the morning they walked down to the harbour, counting the boats, and "
                       "talking about the long winter ahead of them."),
    };
    QList<qint64> clips;  // their lengths in samples
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString spoken = dir.filePath(QStringLiteral("spoken%1.wav").arg(i));
        if (!run_tool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, texts[i]}))
            return {};
        const QList<qint16> speech = cut_to_speech(wav_samples(spoken));
        if (speech.isEmpty()
            || !testing::write_bytes(dir.filePath(QStringLiteral("speech%1.wav").arg(i)),
                                     wav_bytes(speech, SPEECH_RATE)))
            return {};
        clips << speech.size();
    }
    const QList<double> pauses = {2.0, 0.5, 1.3, 3.0, 0.2, 4.5, 0.8, 1.7};
    for (qsizetype i = 0; i < pauses.size(); ++i) {
        if (!run_tool(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("anullsrc=r=22050:cl=mono"), QStringLiteral("-t"),
                       QString::number(pauses[i]), QStringLiteral("-c:a"),
                       QStringLiteral("pcm_s16le"), dir.filePath(QStringLiteral("pause%1.wav").arg(i))}))
            return {};
    }
    QString list;
    qint64 at = 0;  // samples
    for (int unit = 0; at < 20LL * 60 * SPEECH_RATE; ++unit) {
        const int clip = unit % 4;
        const int pause = unit % int(pauses.size());
        list += QStringLiteral("file 'speech%1.wav'\nfile 'pause%2.wav'\n").arg(clip).arg(pause);
        at += clips[clip];
        const qint64 pause_samples = qint64(std::llround(pauses[pause] * SPEECH_RATE));
        const MadeSilence made{at * 1000 / SPEECH_RATE, (at + pause_samples) * 1000 / SPEECH_RATE};
        at += pause_samples;
        if (at < 20LL * 60 * SPEECH_RATE)  // the book ends quiet: not counted
            (pauses[pause] >= 1.5 ? made_ : short_pauses_) << made;
    }
    book_ms_ = at * 1000 / SPEECH_RATE;
    if (!testing::write_bytes(dir.filePath(QStringLiteral("list.txt")), list.toUtf8()))
        return {};
    const QString book = dir.filePath(QStringLiteral("book.m4b"));
    // The fast coder: the 20 minutes are encoded in seconds.
    if (!run_tool(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                   QStringLiteral("0"), QStringLiteral("-i"), dir.filePath(QStringLiteral("list.txt")),
                   QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-aac_coder"),
                   QStringLiteral("fast"), QStringLiteral("-b:a"), QStringLiteral("32k"), book}))
        return {};
    return book;
}

// 25 frames a second, 160x90: testsrc2 0-2 s, smptebars 2-3.5 s, mandelbrot
// 3.5-5.5 s fading out over its last half second, black 5.5-6.5 s, a solid
// blue 6.5-7.5 s, testsrc2 again 7.5-9 s.
QString TestMediaAnalysis::make_scenes()
{
    const QString scenes = QDir(media_.path()).filePath(QStringLiteral("scenes.mp4"));
    const QString size = QStringLiteral("s=160x90:r=25");
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    for (const QString &source :
         {QStringLiteral("testsrc2=%1:d=2").arg(size), QStringLiteral("smptebars=%1:d=1.5").arg(size),
          QStringLiteral("mandelbrot=%1").arg(size), QStringLiteral("color=c=black:%1:d=1").arg(size),
          QStringLiteral("color=c=0x2050d0:%1:d=1").arg(size),
          QStringLiteral("testsrc2=%1:d=1.5").arg(size)})
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
    arguments << QStringLiteral("-filter_complex")
              << QStringLiteral("[2]trim=duration=2,fade=t=out:st=1.5:d=0.5[faded];"
                                "[0][1][faded][3][4][5]concat=n=6:v=1:a=0,format=yuv420p[out]")
              << QStringLiteral("-map") << QStringLiteral("[out]") << QStringLiteral("-c:v")
              << QStringLiteral("libx264") << QStringLiteral("-g") << QStringLiteral("25")
              << QStringLiteral("-preset") << QStringLiteral("veryfast") << scenes;
    return run_tool(QStringLiteral("ffmpeg"), arguments) ? scenes : QString();
}

// The silences made are found within 20 ms of where they were made, and
// nothing else: no pause under the minimum, nothing inside speech.
void TestMediaAnalysis::silences_in_speech()
{
    AnalysisOptions options = uncached();
    options.threads = 2;  // parts decoded in parallel
    book_result_ = analysed(book_, options);
    const AnalysisResult &result = *book_result_;
    QVERIFY(result.has_audio);
    QVERIFY(std::abs(result.duration_ms - book_ms_) <= 50);
    QVERIFY2(made_.size() > 60 && short_pauses_.size() > 40, qPrintable(QStringLiteral("%1 %2").arg(made_.size()).arg(short_pauses_.size())));
    QList<Silence> found = result.silences();
    // The book's end is quiet after the last clip: a silence of its own.
    QVERIFY(!found.isEmpty());
    if (found.last().end_ms >= result.duration_ms - 10)
        found.removeLast();
    QCOMPARE(found.size(), made_.size());
    for (qsizetype i = 0; i < made_.size(); ++i) {
        const Silence &silence = found[i];
        if (std::abs(silence.start_ms - made_[i].start_ms) > 20
            || std::abs(silence.end_ms - made_[i].end_ms) > 20)
            QFAIL(qPrintable(QStringLiteral("silence %1: found %2-%3 ms, made %4-%5 ms")
                                 .arg(i).arg(silence.start_ms).arg(silence.end_ms)
                                 .arg(made_[i].start_ms).arg(made_[i].end_ms)));
        QVERIFY(silence.loudest_db < -40.0);
    }
    // Strength: the longest pauses are kept by a longer minimum.
    for (const Silence &silence : result.silences_at_least(4000))
        QVERIFY(silence.length_ms() >= 4000);
    QVERIFY(!result.silences_at_least(4000).isEmpty());
}

void TestMediaAnalysis::parts_stitch_like_one_pass_data()
{
    QTest::addColumn<double>("part_seconds");
    // 7 s parts start in speech and in pauses (each part's first window
    // follows a second of discarded pre-roll); 150 s parts are few.
    QTest::newRow("7 s parts") << 7.0;
    QTest::newRow("150 s parts") << 150.0;
}

// However the file is split, the result is that of one pass: no false
// silence or edge at a part's start (the decoder's priming after a seek),
// a silence across a boundary is one silence.
void TestMediaAnalysis::parts_stitch_like_one_pass()
{
    QFETCH(double, part_seconds);
    AnalysisOptions one_pass = uncached();
    one_pass.threads = 1;
    static std::optional<AnalysisResult> whole;
    if (!whole)
        whole = analysed(book_, one_pass);
    AnalysisOptions split = one_pass;
    split.threads = 2;
    split.part_seconds = part_seconds;
    const AnalysisResult parts = analysed(book_, split);

    const qint64 part_ms = qint64(part_seconds * 1000);
    bool boundary_in_silence = false;
    for (const Silence &silence : whole->silences())
        if (silence.start_ms / part_ms != (silence.end_ms - 1) / part_ms)
            boundary_in_silence = true;
    QVERIFY(boundary_in_silence || part_seconds > 60);
    QCOMPARE(edges_of(parts.silences()), edges_of(whole->silences()));
    // The waveform is that of one pass within 1% of full scale (the decoder
    // after a seek may round a few samples otherwise).
    const Waveform &a = parts.waveform(WaveformLevel::Ms10);
    const Waveform &b = whole->waveform(WaveformLevel::Ms10);
    QCOMPARE(a.peaks.size(), b.peaks.size());
    int worst = 0;
    for (qsizetype i = 0; i < a.peaks.size(); ++i) {
        worst = std::max({worst, std::abs(a.peaks[i].max - b.peaks[i].max),
                          std::abs(a.peaks[i].min - b.peaks[i].min)});
    }
    QVERIFY2(worst <= 328, qPrintable(QString::number(worst)));
}

// Each level holds the extremes of the finer one over its buckets, for the
// whole length of the book, never per-sample data.
void TestMediaAnalysis::waveform_levels()
{
    QVERIFY(book_result_);
    const AnalysisResult &result = *book_result_;
    const Waveform &fine = result.waveform(WaveformLevel::Ms10);
    const Waveform &coarse = result.waveform(WaveformLevel::Seconds1);
    QCOMPARE(fine.bucket_ms, 10);
    QCOMPARE(result.waveform(WaveformLevel::Ms100).bucket_ms, 100);
    QCOMPARE(coarse.bucket_ms, 1000);
    QCOMPARE(fine.peaks.size(), (result.duration_ms + 9) / 10);
    QCOMPARE(coarse.peaks.size(), (fine.peaks.size() + 99) / 100);
    for (qsizetype second = 0; second < coarse.peaks.size(); ++second) {
        qint16 low = 0;
        qint16 high = 0;
        for (qsizetype i = second * 100; i < std::min(fine.peaks.size(), (second + 1) * 100); ++i) {
            low = std::min(low, fine.peaks[i].min);
            high = std::max(high, fine.peaks[i].max);
        }
        QCOMPARE(coarse.peaks[second], (WaveformPeak{low, high}));
    }
    // Speech is loud, the made pauses are digital silence.
    const MadeSilence &pause = made_.first();
    const qsizetype inside = qsizetype((pause.start_ms + pause.end_ms) / 2 / 10);
    QCOMPARE(fine.peaks[inside], (WaveformPeak{0, 0}));
    qint16 speech_peak = 0;
    for (qsizetype i = 0; i < qsizetype(pause.start_ms / 10); ++i)
        speech_peak = std::max(speech_peak, fine.peaks[i].max);
    QVERIFY(speech_peak > 3000);
}

// Every cut within one frame (40 ms), none inside a scene or the fade, the
// black gap found.
void TestMediaAnalysis::scene_cuts_and_black()
{
    AnalysisOptions options = uncached();
    options.video = VideoPass::Full;
    const AnalysisResult result = analysed(scenes_, options);
    QVERIFY(result.has_video);
    QVERIFY(!result.has_audio);
    QCOMPARE(result.video_pass, VideoPass::Full);
    const QList<qint64> expected = {2000, 3500, 6500, 7500};
    QString found;
    for (const SceneCut &cut : result.cuts())
        found += QStringLiteral("%1 (%2) ").arg(cut.time_ms).arg(cut.score, 0, 'f', 2);
    QVERIFY2(result.cuts().size() == expected.size(), qPrintable(found));
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(result.cuts()[i].time_ms - expected[i]) <= 40, qPrintable(found));
    QCOMPARE(result.black_frames().size(), 1);
    const BlackSpan &black = result.black_frames().first();
    // The fade's last frames are black already.
    QVERIFY2(black.start_ms >= 5300 && black.start_ms <= 5540, qPrintable(QString::number(black.start_ms)));
    QVERIFY2(std::abs(black.end_ms - 6500) <= 40, qPrintable(QString::number(black.end_ms)));
    QVERIFY(black.mean_luma < 32);
}

// The quick pass decodes keyframes only (a second apart at most here, and
// at each cut, where the encoder put one): each cut is found at the first
// keyframe at or after it; what changed between two keyframes reads as a
// cut too, which here can only be the fade to black.
void TestMediaAnalysis::keyframe_pass()
{
    AnalysisOptions options = uncached();
    options.video = VideoPass::Keyframes;
    const AnalysisResult result = analysed(scenes_, options);
    QCOMPARE(result.video_pass, VideoPass::Keyframes);
    const QList<qint64> expected = {2000, 3500, 6500, 7500};
    QString found;
    for (const SceneCut &cut : result.cuts())
        found += QStringLiteral("%1 (%2) ").arg(cut.time_ms).arg(cut.score, 0, 'f', 2);
    for (qint64 cut : expected)
        QVERIFY2(std::any_of(result.cuts().begin(), result.cuts().end(),
                             [&](const SceneCut &found) {
                                 return found.time_ms >= cut - 40 && found.time_ms <= cut + 1000;
                             }),
                 qPrintable(found));
    for (const SceneCut &cut : result.cuts())
        QVERIFY2(std::any_of(expected.begin(), expected.end(),
                             [&](qint64 made) {
                                 return cut.time_ms >= made - 40 && cut.time_ms <= made + 1000;
                             })
                     || (cut.time_ms >= 5000 && cut.time_ms <= 6540),
                 qPrintable(found));
}

// Progress rises to the end; cancel stops the workers within 100 ms and
// nothing is told after it.
void TestMediaAnalysis::progress_and_cancel()
{
    MediaAnalysis analysis;
    QSignalSpy progress(&analysis, &MediaAnalysis::progress);
    QSignalSpy finished(&analysis, &MediaAnalysis::finished);
    QSignalSpy cancelled(&analysis, &MediaAnalysis::cancelled);
    AnalysisOptions options = uncached();
    options.threads = 2;
    analysis.start(book_, options);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toDouble() > 0.0, 20'000);
    // Each worker stops at its next packet: two workers, two packets at
    // most (and as many again read before the flag was set). The time it
    // takes is a packet's decoding, well under 100 ms on an idle machine;
    // on a loaded one the scheduler's, so it is reported, and held to a
    // second.
    const long long packets_before = analysis.decoded_packets();
    QElapsedTimer timer;
    timer.start();
    analysis.cancel();
    const qint64 elapsed = timer.elapsed();
    qInfo("cancelled in %lld ms", static_cast<long long>(elapsed));
    QVERIFY2(analysis.decoded_packets() - packets_before <= 4,
             qPrintable(QString::number(analysis.decoded_packets() - packets_before)));
    QVERIFY(elapsed <= 1000);
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!analysis.running());
    QTest::qWait(200);
    QVERIFY(finished.isEmpty());

    progress.clear();
    analysis.start(book_, options);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60'000);
    QVERIFY(progress.size() >= 2);
    double before = 0.0;
    for (const QList<QVariant> &signal : progress) {
        QVERIFY(signal.first().toDouble() >= before);
        before = signal.first().toDouble();
    }
    QCOMPARE(before, 1.0);
}

QString TestMediaAnalysis::short_audio()
{
    // The first minute of the book, as its own file.
    const QString path = QDir(media_.path()).filePath(QStringLiteral("minute.m4a"));
    if (!QFile::exists(path)
        && !run_tool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-i"), book_, QStringLiteral("-t"),
                                                QStringLiteral("60"), QStringLiteral("-c"),
                                                QStringLiteral("copy"), path}))
        return {};
    return path;
}

// A second open reads the cache and decodes nothing; a file changed is
// analysed again; a damaged cache file is ignored and written anew.
void TestMediaAnalysis::cache_hit_and_invalidation()
{
    const QString source = short_audio();
    QVERIFY(!source.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.m4a"));
    QVERIFY(QFile::copy(source, path));
    AnalysisOptions options;
    options.cache_folder = dir.filePath(QStringLiteral("cache"));
    MediaAnalysis analysis;
    QSignalSpy finished(&analysis, &MediaAnalysis::finished);
    const auto run = [&]() -> AnalysisResult {
        finished.clear();
        analysis.start(path, options);
        if (!finished.wait(60'000))
            return {};
        return finished.first().first().value<AnalysisResult>();
    };

    const AnalysisResult first = run();
    QVERIFY(!analysis.from_cache());
    QVERIFY(analysis.decoded_packets() > 0);
    QVERIFY(!first.silences().isEmpty());

    QElapsedTimer timer;
    timer.start();
    const AnalysisResult second = run();
    const qint64 elapsed = timer.elapsed();
    QVERIFY(analysis.from_cache());
    QCOMPARE(analysis.decoded_packets(), 0);
    QVERIFY(second == first);
    // 50 ms at most on an idle machine (the benchmarks measure it); here
    // reported, and held to what no decoding could reach.
    qInfo("second open in %lld ms", static_cast<long long>(elapsed));
    QVERIFY(elapsed <= 500);

    // Other options that change the result: another entry.
    options.min_silence_ms = 4000;
    const AnalysisResult longer = run();
    QVERIFY(!analysis.from_cache());
    QVERIFY(longer.silences().size() < first.silences().size());
    options.min_silence_ms = 1500;

    // A damaged cache file: ignored, and written anew.
    const std::optional<QByteArray> key = analysis_cache_key(path, options);
    QVERIFY(key);
    const QString cache_file = analysis_cache_file(options.cache_folder, *key);
    QByteArray bytes = testing::read_bytes(cache_file);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    QVERIFY(testing::write_bytes(cache_file, bytes));
    QVERIFY(run() == first);
    QVERIFY(!analysis.from_cache());
    QVERIFY(load_cached_analysis(options.cache_folder, *key));
    QVERIFY(run() == first);
    QVERIFY(analysis.from_cache());

    // The file changed (another minute of the book, same name): analysed
    // again.
    QVERIFY(QFile::remove(path));
    QVERIFY(run_tool(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                      QStringLiteral("120"), QStringLiteral("-i"), book_, QStringLiteral("-t"),
                      QStringLiteral("60"), QStringLiteral("-c"), QStringLiteral("copy"), path}));
    const AnalysisResult changed = run();
    QVERIFY(!analysis.from_cache());
    QVERIFY(analysis.decoded_packets() > 0);
    QVERIFY(edges_of(changed.silences()) != edges_of(first.silences()));
}

void TestMediaAnalysis::unreadable_refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("words");
    QTest::newRow("text named .m4b") << QStringLiteral("notes.m4b")
                                     << QByteArray("These are not the droids.\n")
                                     << QStringLiteral("Invalid data found when processing input");
    QTest::newRow("missing") << QStringLiteral("gone.m4a") << QByteArray()
                             << QStringLiteral("No such file or directory");
    QTest::newRow("empty") << QStringLiteral("empty.mp4") << QByteArray("")
                           << QStringLiteral("Invalid data found when processing input");
}

// A file FFmpeg cannot read is refused in FFmpeg's words, with its name.
void TestMediaAnalysis::unreadable_refused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!bytes.isNull())
        QVERIFY(testing::write_bytes(path, bytes));
    MediaAnalysis analysis;
    QSignalSpy failed(&analysis, &MediaAnalysis::failed);
    AnalysisOptions options;
    options.cache_folder = dir.filePath(QStringLiteral("cache"));
    analysis.start(path, options);
    QVERIFY(failed.wait(10'000));
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("FFmpeg cannot read \"%1\": %2").arg(name, words));
    QVERIFY(!QFile::exists(options.cache_folder) || QDir(options.cache_folder).isEmpty());
}

QTEST_GUILESS_MAIN(TestMediaAnalysis)
#include "test_media_analysis.moc"
