// A finished recording's tracks: the ffmpeg mix (its command as golden text, a real run whose
// muted span is measured silent, and every way it fails), the loudness per window, and the
// own-voice detection on generated tracks.

#include "../engine/enginetestkit.h"
#include "recording/audiodecoder.h"
#include "recording/capture/captureerror.h"
#include "recording/tracks.h"

#include "testmain.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace EngineTest;
using Span = Tracks::Span;
using Spans = QList<Span>;
using Levels = QList<float>;

namespace {

// The error a mix ends with; none when it succeeds.
std::optional<QString> mixError(QFuture<void> future)
{
    try {
        // Waiting on the future rethrows the exception its work ended with, which is what brings a
        // failed mix into the handlers below.
        future.waitForFinished();
        return std::nullopt;
    } catch (const CaptureError &error) {
        return error.description();
    } catch (...) {
        // A text of its own, so that a test can tell an exception of the wrong type from a message
        // of the mix.
        return QStringLiteral("<not a CaptureError>");
    }
}

std::optional<QString> mixError(const QString &folder, const QString &output, const Spans &muted = {})
{
    // Starts the mix and blocks until it is over, so the caller can look at the output file
    // straight away.
    return mixError(Tracks::mix(folder, output, muted));
}

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments);
    // All three must hold: the wait is false for a program that never started or ran past 60 s,
    // and a crash is told apart from an ordinary exit before the code is read.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// An AAC track (ADTS, from the name's extension) of `seconds` at 48 kHz following the
// expression of ffmpeg's aevalsrc.
bool makeTrack(const QString &path, const QString &expression, double seconds, int rate = 48000)
{
    // The quotes keep the commas of an expression such as between(t,1,2) from ending the filter. A
    // `|` in the expression separates channels, so "x|0" makes stereo with a silent right side.
    return ffmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc=exprs='%1':s=%2:d=%3").arg(expression).arg(rate).arg(seconds), "-c:a",
                   "aac", "-b:a", "128k", path});
}

// A WAV file of 32-bit float samples, interleaved, exactly as given.
bool writeWav(const QString &path, const std::vector<float> &samples, int channels, int rate)
{
    QByteArray data(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    // The bytes are copied in the machine's own order, and a RIFF file needs them little-endian.
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // Format 3 is IEEE float. With 4 bytes a sample, 48 kHz stereo gives 8 bytes per frame and
    // 384000 bytes per second; a reader relies on these agreeing with the channel count and rate.
    const QByteArray format = u16(3) + u16(quint16(channels)) + u32(quint32(rate))
        + u32(quint32(rate * channels * 4)) + u16(quint16(channels * 4)) + u16(32);
    const QByteArray body = "WAVE" + QByteArray("fmt ") + u32(16) + format + "data" + u32(quint32(data.size())) + data;
    // The RIFF size counts what follows it, from "WAVE" on, hence the size of `body` without the
    // eight bytes put before it.
    return writeFile(path, "RIFF" + u32(quint32(body.size())) + body);
}

// Takes the first plane only, so for a stereo file this is the left channel, not an average. A
// file that cannot be opened gives no samples and leaves `rate` and `channels` as the caller set
// them.
std::vector<float> decodeMono(const QString &path, int *rate = nullptr, int *channels = nullptr)
{
    std::vector<float> out;
    const auto decoder = AudioDecoder::open(path);
    if (!decoder)
        return out;
    if (rate)
        *rate = decoder->sampleRate();
    if (channels)
        *channels = decoder->channels();
    AudioDecoder::Frame frame;
    // Any status but a frame ends the loop, so a decoding error gives the samples up to it, just
    // as the end of the file does.
    while (decoder->next(frame) == AudioDecoder::Status::Frame)
        out.insert(out.end(), frame.planes[0], frame.planes[0] + frame.frames);
    return out;
}

// The power of `frequency` in the samples from `from` to `to` seconds (Goertzel), in dB.
double toneDb(const std::vector<float> &samples, int rate, double frequency, double from, double to)
{
    // The end is cut to the samples there are, but the start must lie inside them, since the power
    // is divided by the square of the span's length.
    const auto first = size_t(from * rate), last = std::min(samples.size(), size_t(to * rate));
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = first; i < last; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Dividing by the squared length makes the result independent of the span: a sine of amplitude
    // a gives about a²/4. The 0.4 tones used below come out at 0.04, or -14 dB.
    const double power = (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double((last - first) * (last - first));
    // The tiny addend keeps the logarithm finite when the tone is wholly absent; the result then
    // bottoms out at -200 dB.
    return 10 * std::log10(power + 1e-20);
}

QString probe(const QString &path, const QString &entry)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", entry, "-of",
                              "default=noprint_wrappers=1:nokey=1", path});
    process.waitForFinished(20000);
    // The options strip keys and wrappers, leaving the bare value. A failed run gives an empty
    // text, which turns into 0 as a number and fails the range checks of the caller.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool hasFfmpeg()
{
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty() && !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

} // namespace

Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(Levels)

class TestTracks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- the mix command ----

    void number_data()
    {
        // The expected texts are the shortest digits that read back as the same double. Whole
        // numbers keep a ".0", and very small or very large ones switch to an exponent of at least
        // two digits.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3.0";
        QTest::newRow("quarter") << 12.25 << "12.25";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
        // 0.1 + 0.2 is not the double nearest to 0.3, so all 17 digits are needed; rounding to
        // fewer would name another number.
        QTest::newRow("sum with a tail") << 0.1 + 0.2 << "0.30000000000000004";
        // 0.0001 is the last power of ten written plainly; 5e-05 below it already takes the
        // exponent form.
        QTest::newRow("at the exponent's edge") << 0.0001 << "0.0001";
        QTest::newRow("small") << 0.00012 << "0.00012";
        QTest::newRow("below the edge") << 5e-05 << "5e-05";
        QTest::newRow("large") << 7200.5 << "7200.5";
        QTest::newRow("huge") << 1e16 << "1e+16";
    }

    void number()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Tracks::number(value), text);
    }

    void filterGraph_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<Spans>("muted");
        QTest::addColumn<QString>("graph");
        // The terms are added, so the sum is nonzero, and the volume 0, while the time lies in
        // either span. Each label carries its input's index, and normalize=0 adds the tracks at
        // full level instead of dividing by their number.
        QTest::newRow("both tracks, two spans")
            << QStringList{"/r/mic.aac", "/r/system.aac"} << Spans{{1.5, 3.0}, {10.0, 12.25}}
            << "[0:a]volume=0:enable='between(t,1.5,3.0)+between(t,10.0,12.25)'[a0];[1:a]anull[a1];"
               "[a0][a1]amix=inputs=2:duration=longest:normalize=0";
        // With nothing muted the microphone passes through anull like the other track, so no
        // filter with an empty enable expression is written.
        QTest::newRow("no spans") << QStringList{"/r/mic.aac", "/r/system.aac"} << Spans{}
                                  << "[0:a]anull[a0];[1:a]anull[a1];[a0][a1]amix=inputs=2:duration=longest:normalize=0";
        // The spans silence the user, not the call: they are ignored here even though this track
        // is the first input.
        QTest::newRow("only the computer's sound") << QStringList{"/r/system.aac"} << Spans{{1, 2}}
                                                   << "[0:a]anull[a0];[a0]amix=inputs=1:duration=longest:normalize=0";
        QTest::newRow("span from 0") << QStringList{"mic.aac"} << Spans{{0, 2.5}}
                                     << "[0:a]volume=0:enable='between(t,0.0,2.5)'[a0];[a0]amix=inputs=1:duration=longest:normalize=0";
        QTest::newRow("tiny span") << QStringList{"mic.m4a"} << Spans{{0.00005, 0.5}}
                                   << "[0:a]volume=0:enable='between(t,5e-05,0.5)'[a0];[a0]amix=inputs=1:duration=longest:normalize=0";
        // The microphone is recognised by its file name, not by its place: inputs 0 and 2 are
        // silenced, while input 1 between them is left alone.
        QTest::newRow("every microphone track")
            << QStringList{"/r/mic.aac", "/r/system.aac", "/r/mic.m4a"} << Spans{{1, 2}}
            << "[0:a]volume=0:enable='between(t,1.0,2.0)'[a0];[1:a]anull[a1];"
               "[2:a]volume=0:enable='between(t,1.0,2.0)'[a2];[a0][a1][a2]amix=inputs=3:duration=longest:normalize=0";
    }

    void manySpansAreSilencedInAChain()
    {
        Spans muted;
        // Span i runs from 2i to 2i + 1, so the last of the 120, i = 119, is 238 to 239.
        for (int i = 0; i < 120; ++i)
            muted.append({i * 2.0, i * 2.0 + 1});
        const QString graph = Tracks::filterGraph({"mic.aac", "system.aac"}, muted);
        const QString chain = graph.section(';', 0, 0);
        QVERIFY(chain.startsWith("[0:a]volume=0:enable='between(t,0.0,1.0)+"));
        QVERIFY(chain.endsWith("+between(t,238.0,239.0)'[a0]"));
        // Cuts off "[0:a]" (5 characters) in front and "[a0]" (4) behind, 9 in all. The commas
        // inside between() are not followed by "volume=", so the split falls only between whole
        // filters.
        const QStringList filters = chain.mid(5, chain.size() - 9).split(",volume=");
        // At most 50 spans go into one filter: 120 make 50 + 50 + 20. A time inside any span is
        // silenced by the one filter that holds it, and the others let the sound through
        // unchanged.
        QCOMPARE(filters.size(), 3);
        QCOMPARE(filters.at(0).count("between("), 50);
        // The split took away the ",volume=" in front, so this filter begins with its value. It
        // must hold spans 50 to 99, neither repeating nor skipping one at the boundary.
        QCOMPARE(filters.at(1), "0:enable='" + Tracks::enableExpression(muted.mid(50, 50)) + "'");
        QCOMPARE(filters.at(2).count("between("), 20);
        // Only the microphone's chain grows with the spans; the rest of the graph is the same as
        // for a short list.
        QCOMPARE(graph.section(';', 1), QString("[1:a]anull[a1];[a0][a1]amix=inputs=2:duration=longest:normalize=0"));
    }

    void filterGraph()
    {
        QFETCH(QStringList, inputs);
        QFETCH(Spans, muted);
        QFETCH(QString, graph);
        QCOMPARE(Tracks::filterGraph(inputs, muted), graph);
    }

    void arguments()
    {
        const QStringList inputs{"/r/mic.aac", "/r/system.aac"};
        // The inputs must appear in the same order as in the graph, because the graph refers to
        // them by number. The output comes last, which the shell scripts below rely on to find it.
        QCOMPARE(Tracks::arguments(inputs, "G", "/out/Созвон.m4a"),
                 (QStringList{"-nostdin", "-loglevel", "error", "-y", "-i", "/r/mic.aac", "-i", "/r/system.aac",
                              "-filter_complex", "G", "-ac", "1", "-c:a", "aac", "-b:a", "64k", "/out/Созвон.m4a"}));
        // Given a fourth argument, the command names the script file instead, and the graph text
        // "G" is not passed at all.
        QCOMPARE(Tracks::arguments(inputs, "G", "/out/x.m4a", "/tmp/graph.txt"),
                 (QStringList{"-nostdin", "-loglevel", "error", "-y", "-i", "/r/mic.aac", "-i", "/r/system.aac",
                              "-filter_complex_script", "/tmp/graph.txt", "-ac", "1", "-c:a", "aac", "-b:a", "64k",
                              "/out/x.m4a"}));
    }

    void inputsAreTheNonEmptyCandidates()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("mic.aac"), {}));
        QVERIFY(writeFile(dir.filePath("system.aac"), "x"));
        QVERIFY(writeFile(dir.filePath("system.m4a"), "xyz"));
        QVERIFY(writeFile(dir.filePath("other.aac"), "xyz"));
        // mic.aac is a candidate but has 0 bytes, and other.aac has bytes but is no candidate.
        // Both names of the same track may appear together, with .aac before .m4a.
        QCOMPARE(Tracks::inputs(dir.path()), (QStringList{dir.filePath("system.aac"), dir.filePath("system.m4a")}));
    }

    // ---- the mix's failures, with a stand-in for ffmpeg ----

    void emptyTracksDoNotStartFfmpeg_data()
    {
        QTest::addColumn<QStringList>("emptyFiles");
        QTest::newRow("both empty") << QStringList{"mic.aac", "system.aac"};
        QTest::newRow("no tracks") << QStringList{};
    }

    void emptyTracksDoNotStartFfmpeg()
    {
        QFETCH(QStringList, emptyFiles);
        Sandbox sandbox;
        // The script would end with success, so a mix that started it by mistake is caught by
        // ran() below and not only by its error.
        StandIn tool(sandbox.places.helpers, "ffmpeg", "exit 0");
        const QString folder = sandbox.folder("recording");
        for (const QString &name : emptyFiles)
            QVERIFY(writeFile(folder + "/" + name, {}));
        // Files of 0 bytes and missing files end the same way, in a message of the mix's own.
        QCOMPARE(mixError(folder, sandbox.home.file("out.m4a")), std::optional<QString>("обе дорожки пустые"));
        QVERIFY(!tool.ran());
    }

    void failingFfmpegHandsOverItsWholeErrorOutput_data()
    {
        // The scripts are run by a shell in place of ffmpeg. `for last; do :; done` walks through
        // the arguments and leaves the final one, the output path, in `last`.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        // Failing without a word still is a failure: the error is present with an empty text,
        // which differs from the absent error of a mix that worked.
        QTest::newRow("status 1, nothing said") << QByteArray("exit 1") << QString();
        QTest::newRow("message kept untrimmed")
            << QByteArray("printf '  Error opening output\\n\\n' >&2; exit 2") << QString("  Error opening output\n\n");
        // Octal 377 is the byte 0xFF, which cannot occur in UTF-8. It becomes the replacement
        // character, and the text around it is kept.
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("printf 'bad \\377 byte' >&2; exit 1")
                                                << QString("bad \ufffd byte");
        // The shell kills itself, so there is no exit code to go by; what it had printed before
        // must still arrive.
        QTest::newRow("killed") << QByteArray("printf 'dying' >&2; kill -9 $$") << QString("dying");
        // A disk that fills up before the file's end: ffmpeg says so and still ends with 0.
        QTest::newRow("status 0, the file cut short")
            << QByteArray("for last; do :; done; printf 'cut' > \"$last\"; "
                          "printf 'Error writing trailer: No space left on device\\n' >&2; exit 0")
            << QString("Error writing trailer: No space left on device\n");
    }

    void failingFfmpegHandsOverItsWholeErrorOutput()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        Sandbox sandbox;
        StandIn tool(sandbox.places.helpers, "ffmpeg", script);
        const QString folder = sandbox.folder("recording");
        QVERIFY(writeFile(folder + "/mic.aac", "x"));
        // std::optional(error) always holds a value, so an empty text expects a failure with no
        // message and would not match a mix that succeeded.
        QCOMPARE(mixError(folder, sandbox.home.file("out.m4a")), std::optional(error));
        // Nothing of a failed mix is left to be taken for a recording.
        QVERIFY(!QFileInfo::exists(sandbox.home.file("out.m4a")));
        QVERIFY(tool.ran());
        // The four arguments skipped are "-nostdin", "-loglevel", "error" and "-y"; the first
        // input follows them.
        QCOMPARE(tool.arguments().mid(4, 2), (QStringList{"-i", folder + "/mic.aac"}));
    }

    void longErrorOutputNeverStallsFfmpeg()
    {
        Sandbox sandbox;
        // Far more than a pipe holds, written before ffmpeg ends.
        StandIn tool(sandbox.places.helpers, "ffmpeg", "head -c 3000000 /dev/zero | tr '\\0' 'e' >&2; exit 1");
        const QString folder = sandbox.folder("recording");
        QVERIFY(writeFile(folder + "/system.aac", "x"));
        const std::optional<QString> error = mixError(folder, sandbox.home.file("out.m4a"));
        QVERIFY(error.has_value());
        // If the error output were read only after the process had ended, the process would block
        // on a full pipe and never end. The exact size shows in addition that nothing of the text
        // is cut.
        QCOMPARE(error->size(), 3000000);
        QCOMPARE(error->count('e'), 3000000);
    }

    void ffmpegThatCannotStart()
    {
        Sandbox sandbox; // ffmpeg found nowhere: the fallback path does not exist
        const QString folder = sandbox.folder("recording");
        QVERIFY(writeFile(folder + "/mic.aac", "x"));
        const std::optional<QString> error = mixError(folder, sandbox.home.file("out.m4a"));
        QVERIFY(error.has_value());
        // The wording comes from the failed start and is not fixed here, so the test asks only
        // that it is a CaptureError with some text.
        QVERIFY2(!error->isEmpty() && *error != "<not a CaptureError>", qPrintable(*error));
    }

    void longGraphGoesThroughAScript()
    {
        Sandbox sandbox;
        // The stand-in leaves a real mix behind, as ffmpeg would.
        const QString made = sandbox.home.file("made.m4a");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", made}));
        // The script keeps a copy of the graph file, because the original is expected to be gone
        // once the mix is over. `last` is set first, since the shifts use up the arguments.
        StandIn tool(sandbox.places.helpers, "ffmpeg",
                     "for last; do :; done\n"
                     "while [ $# -gt 0 ]; do\n"
                     "  if [ \"$1\" = -filter_complex_script ]; then cp \"$2\" \"$record.script\"; fi\n"
                     "  shift\n"
                     "done\n"
                     "cp '" + made.toUtf8() + "' \"$last\"");
        const QString folder = sandbox.folder("recording");
        QVERIFY(writeFile(folder + "/mic.aac", "x"));
        QVERIFY(writeFile(folder + "/system.aac", "x"));
        Spans muted;
        // 3000 separate spans, each 1.25 s long with a gap of the same length after it, so that
        // none of them can be merged with its neighbour.
        for (int i = 0; i < 3000; ++i)
            muted.append({i * 2.5, i * 2.5 + 1.25});
        const QString graph = Tracks::filterGraph(Tracks::inputs(folder), muted);
        // Checks the test's own premise: if the limit were raised above this graph's length, the
        // script path would no longer be tested.
        QVERIFY(graph.size() > Tracks::longestGraphArgument);
        QCOMPARE(mixError(folder, sandbox.home.file("out.m4a"), muted), std::nullopt);
        const QStringList args = tool.arguments();
        const qsizetype at = args.indexOf("-filter_complex_script");
        QVERIFY(at > 0);
        // The list is searched for a whole argument, so "-filter_complex_script" does not count as
        // "-filter_complex".
        QVERIFY(!args.contains("-filter_complex"));
        QFile script(tool.path() + ".script");
        QVERIFY(script.open(QIODevice::ReadOnly));
        // The file must hold the graph to the last character; a part not yet flushed when ffmpeg
        // starts would show up here.
        QCOMPARE(QString::fromUtf8(script.readAll()), graph);
        // The graph file serves one run and is deleted after it, so mixes leave no temporary files
        // behind.
        QVERIFY(!QFile::exists(args.at(at + 1)));

        // A graph that fits stays an argument.
        QCOMPARE(mixError(folder, sandbox.home.file("out.m4a"), muted.mid(0, 10)), std::nullopt);
        QVERIFY(tool.arguments().contains("-filter_complex"));
    }

    // One mixed file never has two ffmpeg writing it: a mix of a folder waits for another
    // still running in this run, and for one that a killed run left behind, which still holds
    // the folder's lock it inherited (stood in for by a process that holds the lock a while).
    void aMixWaitsForAnEarlierWriterOfItsFolder_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::newRow("a mix of this run") << "a mix of this run";
        QTest::newRow("ffmpeg of a killed run") << "ffmpeg of a killed run";
    }

    void aMixWaitsForAnEarlierWriterOfItsFolder()
    {
        QFETCH(QString, earlier);
        Sandbox sandbox;
        // The stand-in leaves a real mix behind, as ffmpeg would.
        const QString made = sandbox.home.file("made.m4a");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", made}));
        // Each run logs its start, sleeps a second and logs its end. Two runs at the same time
        // would interleave as start, start, end, end, which the comparison at the end rules out.
        StandIn tool(sandbox.places.helpers, "ffmpeg",
                     "for last; do :; done\n"
                     "echo start >> \"$record.log\"\n"
                     "sleep 1\n"
                     "cp '" + made.toUtf8() + "' \"$last\"\n"
                     "echo end >> \"$record.log\"");
        const QString folder = sandbox.folder("recording");
        QVERIFY(writeFile(folder + "/mic.aac", "x"));
        const QString output = sandbox.home.file("out.m4a");

        QProcess leftOver;
        std::optional<QFuture<void>> first;
        if (earlier == "a mix of this run") {
            first = Tracks::mix(folder, output, {});
            // Starting the mix returns at once. Waiting for the log makes sure that its ffmpeg is
            // already running before the second mix begins; otherwise either of them could be the
            // first.
            QTRY_VERIFY(QFile::exists(tool.path() + ".log"));
        } else {
            // `flock` locks the folder and then runs the shell, which gets the log's path as $0.
            // It writes "start" before it prints "held", so the log is in order by the time the
            // test goes on.
            leftOver.start("flock", {"-x", folder, "sh", "-c",
                                     "echo start >> \"$0\"; echo held; sleep 1; echo end >> \"$0\"",
                                     tool.path() + ".log"});
            // The output arrives only once the lock is taken, so the mix below is sure to find the
            // folder locked.
            QVERIFY(leftOver.waitForReadyRead(5000));
        }
        // This mix has to sit out the earlier writer and then succeed; being locked out is not an
        // error.
        QCOMPARE(mixError(folder, output), std::nullopt);
        // The earlier mix must have succeeded as well: the later one waits for it and does not
        // cancel it.
        if (first)
            QCOMPARE(mixError(*first), std::nullopt);
        // Returns at once in the row that never started this process. In the other it lets the
        // shell finish before the log is read.
        leftOver.waitForFinished();
        QFile written(tool.path() + ".log");
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("start\nend\nstart\nend\n"));
    }

    // ---- a real mix ----

    void realMixSilencesTheMutedSpan_data()
    {
        // 2 s to 4 s, in one span or tiled by many small ones (a call with many mute changes).
        QTest::addColumn<int>("pieces");
        // The three rows take the three ways a graph can go: a single filter, a chain of eight
        // filters of 50 spans, and a script file.
        QTest::newRow("one span") << 1;
        QTest::newRow("400 spans, a chain of filters") << 400;
        QTest::newRow("3000 spans, through a script file") << 3000;
    }

    void realMixSilencesTheMutedSpan()
    {
        QFETCH(int, pieces);
        if (!hasFfmpeg())
            QSKIP("needs ffmpeg and ffprobe");
        Sandbox sandbox;
        // The mix looks for ffmpeg in the sandbox's helper folder, so the real one is linked in
        // there.
        QVERIFY(QFile::link(QStandardPaths::findExecutable("ffmpeg"), sandbox.places.helpers + "/ffmpeg"));
        const QString folder = sandbox.folder("recording");
        // Two pure tones of different pitch can be measured apart in the mixed file. The
        // microphone ends at 6 s and the other track at 8 s, which leaves a stretch with no
        // microphone sound to compare with.
        QVERIFY(makeTrack(folder + "/mic.aac", "0.4*sin(2*PI*660*t)", 6));
        QVERIFY(makeTrack(folder + "/system.aac", "0.4*sin(2*PI*440*t)", 8));
        // The name has spaces and Cyrillic letters, so the path must reach ffmpeg as one argument
        // and in the right encoding.
        const QString output = sandbox.home.file("Созвон 05.03.2025 14-00-00.m4a");
        Spans muted;
        // The pieces tile 2 s to 4 s without gaps: with 400 of them each lasts 0.005 s, and the
        // last ends at exactly 4.0. Each row must therefore sound the same.
        for (int i = 0; i < pieces; ++i)
            muted.append({2.0 + 2.0 * i / pieces, 2.0 + 2.0 * (i + 1) / pieces});
        // Makes sure that only the row with 3000 spans passes the limit, so that the one with 400
        // really tests the chain given as an argument.
        QCOMPARE(Tracks::filterGraph(Tracks::inputs(folder), muted).size() > Tracks::longestGraphArgument,
                 pieces == 3000);
        QCOMPARE(mixError(folder, output, muted), std::nullopt);

        QCOMPARE(probe(output, "stream=codec_name"), QString("aac"));
        QCOMPARE(probe(output, "stream=channels"), QString("1"));
        const double bitRate = probe(output, "stream=bit_rate").toDouble();
        // The encoder only aims at 64 kbit/s, so 8 kbit/s to either side is allowed.
        QVERIFY2(bitRate > 56000 && bitRate < 72000, qPrintable(QString::number(bitRate)));
        const double duration = probe(output, "format=duration").toDouble();
        // The mix lasts as long as the longer track, 8 s, and does not stop with the microphone at
        // 6 s.
        QVERIFY2(std::abs(duration - 8) < 0.1, qPrintable(QString::number(duration)));

        int rate = 0, channels = 0;
        const std::vector<float> mixed = decodeMono(output, &rate, &channels);
        QCOMPARE(channels, 1);
        // The muted measurements begin and end 0.2 s inside the span, because the codec works in
        // frames and smears a sudden change of level over its neighbours.
        const double mic = toneDb(mixed, rate, 660, 0.5, 1.5);
        const double micMuted = toneDb(mixed, rate, 660, 2.2, 3.8);
        const double system = toneDb(mixed, rate, 440, 0.5, 1.5);
        const double systemMuted = toneDb(mixed, rate, 440, 2.2, 3.8);
        const double noise = toneDb(mixed, rate, 660, 6.2, 7.8); // the microphone track has ended
        const QString figures = QStringLiteral("660 Hz %1 dB, muted %2 dB, after the track %3 dB; 440 Hz %4 / %5 dB")
                                    .arg(mic).arg(micMuted).arg(noise).arg(system).arg(systemMuted);
        // A 0.4 tone at full level measures about -14 dB. Dividing it by the two inputs would
        // bring it to about -20, which this limit refuses.
        QVERIFY2(mic > -20, qPrintable(figures));
        QVERIFY2(micMuted < mic - 60, qPrintable(figures));
        // What is left of the tone is compared with the stretch where the microphone has no sound
        // at all, so the residue may only be about as strong as the codec's own noise.
        QVERIFY2(micMuted < noise + 20, qPrintable(figures));
        // Muting the microphone must not touch the call: its tone stays within 1 dB across the
        // same two stretches.
        QVERIFY2(std::abs(systemMuted - system) < 1, qPrintable(figures));
        QVERIFY2(std::abs(system - mic) < 3, qPrintable(figures)); // summed at full level, not halved
        // The recording folder is left as it was.
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"mic.aac", "system.aac"}));
    }

    // A kill moments into a recording may leave one track cut off before its first frame, which
    // ffmpeg refuses as an input: the other track's sound still becomes the mix.
    void aTrackWithoutSoundIsLeftOutOfTheMix_data()
    {
        QTest::addColumn<QByteArray>("micBytes");
        QTest::newRow("0 bytes") << QByteArray();
        // The length is given because these bytes are a fragment and not a text. They start with
        // the ADTS sync word, so the file looks like AAC without holding a frame.
        QTest::newRow("3 bytes of a header") << QByteArray("\xff\xf1\x50", 3);
        QTest::newRow("text, not audio") << QByteArray("not audio at all");
    }

    void aTrackWithoutSoundIsLeftOutOfTheMix()
    {
        QFETCH(QByteArray, micBytes);
        if (!hasFfmpeg())
            QSKIP("needs ffmpeg and ffprobe");
        Sandbox sandbox;
        QVERIFY(QFile::link(QStandardPaths::findExecutable("ffmpeg"), sandbox.places.helpers + "/ffmpeg"));
        const QString folder = sandbox.folder("recording");
        // The broken track has the name of a real one and is written first, so leaving it out also
        // changes the input numbers in the graph.
        QVERIFY(writeFile(folder + "/mic.aac", micBytes));
        QVERIFY(makeTrack(folder + "/system.aac", "0.4*sin(2*PI*440*t)", 3));
        const QString output = sandbox.home.file("out.m4a");
        QCOMPARE(mixError(folder, output), std::nullopt);
        int rate = 0, channels = 0;
        const std::vector<float> mixed = decodeMono(output, &rate, &channels);
        // The tone measures about -14 dB when it is there, so the limit of -20 tells it clearly
        // from a mix that is silent or empty.
        QVERIFY2(toneDb(mixed, rate, 440, 0.5, 2.5) > -20, "the system track's sound is not in the mix");
        // The folder is left as it was, the soundless track included.
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"mic.aac", "system.aac"}));
    }

    // ---- whether there is any sound ----

    // A quit moments into a recording leaves a track of 0 bytes or a header cut short; one
    // decoded frame, even of silence, is audio that a mix must not lose.
    void mayHoldAudio_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("audio");
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("0 bytes") << "empty" << false;
        QTest::newRow("3 bytes of a header") << "3 bytes" << false;
        QTest::newRow("an ADTS header alone") << "header" << false;
        // One byte short of a whole frame: the header is intact and announces a length that the
        // file does not reach, so nothing can be decoded.
        QTest::newRow("the first frame cut short") << "first frame cut" << false;
        QTest::newRow("text, not audio") << "text" << false;
        QTest::newRow("one whole frame") << "one frame" << true;
        QTest::newRow("a whole track") << "whole" << true;
        // The 20 bytes missing at the end spoil only the last frame; the frames before it stand
        // alone and still decode.
        QTest::newRow("the last frame cut short") << "last frame cut" << true;
        QTest::newRow("digital silence") << "silence" << true;
        QTest::newRow("an M4A track") << "m4a" << true;
        // A folder yields no samples, yet the answer is true: this function says no only for what
        // is missing or shown to be without sound.
        QTest::newRow("a folder in the track's place") << "folder" << true;
    }

    void mayHoldAudio()
    {
        QFETCH(QString, kind);
        QFETCH(bool, audio);
        if (!hasFfmpeg())
            QSKIP("needs ffmpeg");
        QTemporaryDir dir;
        QVERIFY(makeTrack(dir.filePath("tone.aac"), "0.5*sin(2*PI*1000*t)", 1));
        QFile tone(dir.filePath("tone.aac"));
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QByteArray bytes = tone.readAll();
        // The length of the first ADTS frame, from its header.
        QVERIFY(bytes.size() > 7 && uchar(bytes.at(0)) == 0xff);
        // The frame length has 13 bits: two in byte 3, eight in byte 4 and three at the top of
        // byte 5. With 0, 0x2e and 7 there it is 46 * 8 + 7 = 375 bytes, header included.
        const int first = ((uchar(bytes.at(3)) & 3) << 11) | (uchar(bytes.at(4)) << 3) | (uchar(bytes.at(5)) >> 5);
        // The frame must be longer than its 7-byte header and shorter than the file; otherwise the
        // rows that cut at `first` would not differ from one another.
        QVERIFY(first > 7 && first < bytes.size());

        // ffmpeg picks the container by the extension, so only the "m4a" row may use that name.
        const QString track = dir.filePath(kind == "m4a" ? "mic.m4a" : "mic.aac");
        // "missing" matches none of the branches, so no track is written for it.
        if (kind == "empty")
            QVERIFY(writeFile(track, {}));
        else if (kind == "3 bytes")
            QVERIFY(writeFile(track, bytes.left(3)));
        else if (kind == "header")
            QVERIFY(writeFile(track, bytes.left(7)));
        else if (kind == "first frame cut")
            QVERIFY(writeFile(track, bytes.left(first - 1)));
        else if (kind == "text")
            QVERIFY(writeFile(track, "not audio at all"));
        else if (kind == "one frame")
            QVERIFY(writeFile(track, bytes.left(first)));
        else if (kind == "whole")
            QVERIFY(writeFile(track, bytes));
        else if (kind == "last frame cut")
            QVERIFY(writeFile(track, bytes.left(bytes.size() - 20)));
        else if (kind == "silence")
            QVERIFY(makeTrack(track, "0", 1));
        else if (kind == "m4a")
            QVERIFY(makeTrack(track, "0.5*sin(2*PI*1000*t)", 1));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(track));
        // tone.aac lies in the same folder, but it does not have a track's name and so does not
        // affect the answer for the folder.
        QCOMPARE(Tracks::mayHoldAudio(track), audio);
        // The only candidate decides for the folder.
        QCOMPARE(Tracks::holdsNoAudio(dir.path()), !audio);
    }

    // ---- levels ----

    void levelsOfKnownSamples_data()
    {
        // A window lasts 0.05 s, so its length in frames is the rate divided by 20: 2400 at 48
        // kHz, and 20 windows for each second.
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("right");
        QTest::addColumn<int>("windows");
        QTest::addColumn<float>("level");
        // A constant sample v has the mean square v²; channels are averaged.
        QTest::newRow("48 kHz, half scale") << 48000 << 1 << 48000 << 0.5f << 0.0f << 20 << float(10 * std::log10(0.25));
        // 44100 / 20 = 2205 frames. The sample 0.1 has the mean square 0.01, which is -20 dB.
        QTest::newRow("44.1 kHz windows of 2205") << 44100 << 1 << 44100 << 0.1f << 0.0f << 20 << -20.0f;
        // The mean squares are 1 and 0, and their average 0.5 gives -3 dB. Averaging the samples
        // before squaring would give 0.25 instead.
        QTest::newRow("stereo, one channel silent")
            << 48000 << 2 << 4800 << 1.0f << 0.0f << 2 << float(10 * std::log10(0.5));
        // Silence has no finite level in decibels, so it is reported as -100.
        QTest::newRow("digital silence") << 48000 << 1 << 4800 << 0.0f << 0.0f << 2 << -100.0f;
        // 7300 frames are three full windows and 100 more. The short one is averaged over its own
        // 100 frames; divided by 2400 it would come out near -20 dB instead of -6.
        QTest::newRow("a last short window") << 48000 << 1 << 2400 * 3 + 100 << 0.5f << 0.0f << 4
                                             << float(10 * std::log10(0.25));
        // 484800 / 2400 = 202 windows. The length is meant to need more than one read, so that no
        // window may be lost or split where two blocks meet.
        QTest::newRow("beyond one block") << 48000 << 1 << 480000 + 4800 << 0.25f << 0.0f << 202
                                          << float(10 * std::log10(0.0625));
        // 21 / 20 is cut to 1, so each frame is a window of its own and 42 frames make 42 windows.
        QTest::newRow("rate 21 Hz: one frame per window") << 21 << 1 << 42 << 0.5f << 0.0f << 42
                                                          << float(10 * std::log10(0.25));
    }

    void levelsOfKnownSamples()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(float, left);
        QFETCH(float, right);
        QFETCH(int, windows);
        QFETCH(float, level);
        QTemporaryDir dir;
        std::vector<float> samples;
        for (int i = 0; i < frames; ++i) {
            // The channels are interleaved, left before right, as writeWav expects.
            samples.push_back(left);
            if (channels == 2)
                samples.push_back(right);
        }
        QVERIFY(writeWav(dir.filePath("t.wav"), samples, channels, rate));
        const std::optional<Levels> levels = Tracks::levels(dir.filePath("t.wav"));
        QVERIFY(levels.has_value());
        QCOMPARE(levels->size(), windows);
        // Every window is checked, the first and last included, since the samples are constant and
        // were stored without loss.
        for (float l : *levels)
            QVERIFY2(std::abs(l - level) < 1e-4, qPrintable(QString::number(l)));
    }

    void levelsOfWhatCannotBeRead()
    {
        QTemporaryDir dir;
        // A file that is missing or cannot be decoded gives no list at all, which a caller can
        // tell from the empty list below.
        QCOMPARE(Tracks::levels(dir.filePath("missing.aac")), std::nullopt);
        QVERIFY(writeFile(dir.filePath("text.aac"), "not audio at all"));
        QCOMPARE(Tracks::levels(dir.filePath("text.aac")), std::nullopt);
        // 19 frames a second leave less than one frame per window.
        QVERIFY(writeWav(dir.filePath("slow.wav"), std::vector<float>(38, 0.5f), 1, 19));
        // 19 / 20 is cut to 0, and a window of no frames cannot be measured, so the file is
        // refused although it decodes.
        QCOMPARE(Tracks::levels(dir.filePath("slow.wav")), std::nullopt);
        QVERIFY(writeWav(dir.filePath("empty.wav"), {}, 1, 48000));
        // A readable file with no samples is a success with nothing in it.
        QCOMPARE(Tracks::levels(dir.filePath("empty.wav")), std::optional(Levels()));
    }

    void levelsOfACutOffTrack()
    {
        if (!hasFfmpeg())
            QSKIP("needs ffmpeg");
        QTemporaryDir dir;
        QVERIFY(makeTrack(dir.filePath("whole.aac"), "0.5*sin(2*PI*1000*t)", 3));
        QFile whole(dir.filePath("whole.aac"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        // A crash leaves the last ADTS frame half-written.
        QVERIFY(writeFile(dir.filePath("cut.aac"), bytes.left(bytes.size() - 100)));
        const std::optional<Levels> levels = Tracks::levels(dir.filePath("cut.aac"));
        QVERIFY(levels.has_value());
        // 3 s are 60 windows. Asking for 55 allows for the lost last frame, but not for a decoder
        // that gives up on the whole file.
        QVERIFY2(levels->size() >= 55, qPrintable(QString::number(levels->size())));
        // A sine of 0.5 has the mean square 0.5² / 2 = 0.125, about -9 dB. Window 20 begins at 1
        // s, well away from both ends, and 0.5 dB is left for what the codec changes.
        QVERIFY(std::abs(levels->at(20) - float(10 * std::log10(0.125))) < 0.5);
    }

    // ADTS frames stand alone, so a track can turn from stereo to mono half-way (two tracks
    // joined, a source that changed). Each part is measured over its own channels, and the same
    // file gives the same levels every time.
    void levelsOfATrackThatLosesAChannel()
    {
        if (!hasFfmpeg())
            QSKIP("needs ffmpeg");
        QTemporaryDir dir;
        // Stereo with a silent right channel: half of 0.125, then mono at 0.03125.
        QVERIFY(makeTrack(dir.filePath("stereo.aac"), "0.5*sin(2*PI*1000*t)|0", 2));
        QVERIFY(makeTrack(dir.filePath("mono.aac"), "0.25*sin(2*PI*1000*t)", 2));
        QFile stereo(dir.filePath("stereo.aac")), mono(dir.filePath("mono.aac"));
        QVERIFY(stereo.open(QIODevice::ReadOnly) && mono.open(QIODevice::ReadOnly));
        // ADTS has no header for the file as a whole, so two tracks can simply be put one after
        // the other.
        QVERIFY(writeFile(dir.filePath("joined.aac"), stereo.readAll() + mono.readAll()));

        const std::optional<Levels> levels = Tracks::levels(dir.filePath("joined.aac"));
        QVERIFY(levels.has_value());
        // Two parts of 2 s are about 80 windows; fewer than 78 would mean that part of the sound
        // was dropped at the change.
        QVERIFY2(levels->size() >= 78, qPrintable(QString::number(levels->size())));
        // Covers the windows around the join too, whose exact level is not predicted: whatever
        // they hold, it must be a number.
        for (float l : *levels)
            QVERIFY2(std::isfinite(l), qPrintable(QString::number(l)));
        // The left channel's 0.125 averaged with a silent right one is 0.0625, about -12 dB.
        const float stereoLevel = float(10 * std::log10(0.125 / 2));
        // A sine of 0.25 has the mean square 0.03125, about -15 dB. Were the vanished right
        // channel still counted, it would be 3 dB lower, outside the tolerance.
        const float monoLevel = float(10 * std::log10(0.03125));
        // The join lies near window 40. These three sit before it and the next three after it, all
        // far enough away not to mix the two parts.
        for (int w : {5, 20, 35})
            QVERIFY2(std::abs(levels->at(w) - stereoLevel) < 0.5, qPrintable(QString::number(levels->at(w))));
        for (int w : {45, 60, 75})
            QVERIFY2(std::abs(levels->at(w) - monoLevel) < 0.5, qPrintable(QString::number(levels->at(w))));
        // An exact comparison: if samples of a channel that no longer exists were read, the result
        // could change from run to run.
        for (int run = 0; run < 3; ++run)
            QCOMPARE(Tracks::levels(dir.filePath("joined.aac")), levels);
    }

    // ---- spans, percentile, own voice ----

    void spans_data()
    {
        QTest::addColumn<QList<int>>("on");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<Spans>("expected");
        // Two windows are fewer than the shortest run of three, so nothing is kept.
        QTest::newRow("two windows, shortest 3") << QList<int>{0, 1} << 20 << 3 << Spans{};
        // Windows 3 to 7 are off, a gap of five, and are filled in. The span ends after window 10,
        // at 11 * 0.05 = 0.55.
        QTest::newRow("gap of five bridged") << QList<int>{0, 1, 2, 8, 9, 10} << 20 << 3 << Spans{{0.0, 0.55}};
        // Windows 3 to 8 make a gap of six, one too many to bridge, and both runs of three stand
        // on their own.
        QTest::newRow("gap of six splits") << QList<int>{0, 1, 2, 9, 10, 11} << 20 << 3
                                           << Spans{{0.0, 0.15}, {0.45, 0.6}};
        // The end of a span is the end of its last window, so window 19 of 20 gives 0.95 to 1.0,
        // right up to the end of the list.
        QTest::newRow("single windows, shortest 1") << QList<int>{3, 19} << 20 << 1 << Spans{{0.15, 0.2}, {0.95, 1.0}};
        // Window 0 lies nine windows before the next run, so it is not joined to it and is dropped
        // as too short.
        QTest::newRow("short run dropped after bridging")
            << QList<int>{0, 10, 11, 12} << 20 << 3 << Spans{{0.5, 0.65}};
        QTest::newRow("nothing") << QList<int>{} << 20 << 1 << Spans{};
        // 123457 * 0.05 = 6172.85. The times are rounded to two decimals, so that a late window
        // does not carry a binary tail into the result.
        QTest::newRow("late windows to two places") << QList<int>{123457, 123458, 123459} << 123460 << 3
                                                    << Spans{{6172.85, 6173.0}};
    }

    void spans()
    {
        QFETCH(QList<int>, on);
        QFETCH(int, count);
        QFETCH(int, shortest);
        QFETCH(Spans, expected);
        QList<bool> flags(count, false);
        for (int i : on)
            flags[i] = true;
        QCOMPARE(Tracks::spans(flags, shortest), expected);
    }

    void percentile_data()
    {
        QTest::addColumn<Levels>("values");
        QTest::addColumn<double>("p");
        QTest::addColumn<std::optional<float>>("expected");
        QTest::newRow("empty") << Levels{} << 0.1 << std::optional<float>();
        // The rank is the count times p, rounded up: 10 * 0.1 = 1, the smallest value. The values
        // are given out of order and need not be sorted by the caller.
        QTest::newRow("tenth of ten is the smallest") << Levels{9, 3, 7, 1, 5, 8, 2, 6, 4, 10} << 0.1 << std::optional(1.0f);
        // 11 * 0.1 = 1.1 rounds up to rank 2, hence the second smallest.
        QTest::newRow("tenth of eleven") << Levels{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << 0.1 << std::optional(2.0f);
        // 6 * 0.25 = 1.5 rounds up to rank 2, which is -50. The result is one of the given values,
        // not a point between two.
        QTest::newRow("quarter, no interpolation") << Levels{-10, -20, -30, -40, -50, -60} << 0.25 << std::optional(-50.0f);
        QTest::newRow("one value") << Levels{-42} << 0.25 << std::optional(-42.0f);
    }

    void percentile()
    {
        QFETCH(Levels, values);
        QFETCH(double, p);
        QFETCH(std::optional<float>, expected);
        QCOMPARE(Tracks::percentile(values, p), expected);
    }

    void mutedWindows_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The start is rounded down and the end up, and the end is exclusive: 40 and 40.2 become
        // 40 and 41, so a window touched only in part counts as muted.
        QTest::newRow("2.0 to 2.01: window 40 alone") << 2.0 << 2.01 << 100 << 40 << 41;
        // In doubles 0.15 / 0.05 falls just short of 3 and is rounded down to 2, so one window
        // more is muted than on paper. The end, just short of 6, is rounded up to 6.
        QTest::newRow("0.15 to 0.3 in double precision") << 0.15 << 0.3 << 100 << 2 << 6;
        QTest::newRow("whole windows") << 1.0 << 2.0 << 100 << 20 << 40;
        QTest::newRow("past the last window") << 4.0 << 9.0 << 100 << 80 << 100;
        // Both ends are cut to the count, 100, which gives an empty range that a loop can run over
        // without harm.
        QTest::newRow("wholly after") << 6.0 << 9.0 << 100 << 100 << 100;
        // A start that is not a number is taken as 0, so it cannot turn into an arbitrary index.
        QTest::newRow("not a number") << std::nan("") << 1.0 << 100 << 0 << 20;
    }

    void mutedWindows()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, to);
        const auto [first, last] = Tracks::windowsOf({start, end}, count);
        QCOMPARE(first, qsizetype(from));
        QCOMPARE(last, qsizetype(to));
    }

    void voiceFromLevels_data()
    {
        QTest::addColumn<Levels>("mic");
        QTest::addColumn<Levels>("call");
        QTest::addColumn<Spans>("muted");
        QTest::addColumn<Spans>("own");
        QTest::addColumn<Spans>("active");

        // 2.5 s of speech at -20 dB, then 0.5 s of a -80 dB floor.
        Levels speech(50, -20);
        speech += Levels(10, -80);
        // 50 windows of 0.05 s are the 2.5 s expected. With no call levels at all, the call is
        // simply never active.
        QTest::newRow("speech over the floor, no call") << speech << Levels{} << Spans{} << Spans{{0, 2.5}} << Spans{};
        // Muting takes windows out of the middle, and the cut is not bridged again: its ten
        // windows are more than the longest gap that is.
        QTest::newRow("muted span splits it") << speech << Levels{} << Spans{{1.0, 1.5}}
                                              << Spans{{0, 1.0}, {1.5, 2.5}} << Spans{};
        // Speech in windows 2 to 7 only: clearing 2 to 5 leaves two windows, too short to keep.
        Levels brief(60, -80);
        for (int i = 2; i < 8; ++i)
            brief[i] = -20;
        QTest::newRow("brief speech") << brief << Levels{} << Spans{} << Spans{{0.1, 0.4}} << Spans{};
        QTest::newRow("muted from 0.15 to 0.3: windows 2 to 5") << brief << Levels{} << Spans{{0.15, 0.3}} << Spans{}
                                                                << Spans{};
        // With every window at the same level of silence, none stands out from the rest, so no
        // voice is found.
        QTest::newRow("digital silence: floor 0, no own voice") << Levels(40, -100) << Levels{} << Spans{} << Spans{}
                                                                 << Spans{};
        // The call plays from 1 s to 2 s and comes back through the microphone 20 dB lower.
        Levels call(60, -100), bled = Levels(60, -70);
        for (int i = 20; i < 40; ++i) {
            call[i] = -10;
            bled[i] = -30;
        }
        // The microphone rises only while the call is active and stays 20 dB below it, so the
        // sound is put down to the call.
        QTest::newRow("the call's bleed is not own voice") << bled << call << Spans{} << Spans{} << Spans{{1.0, 2.0}};
        Levels both = bled;
        // Windows 25 to 29 are now louder than the call itself, which bleed cannot explain. They
        // are the span 1.25 to 1.5, and the bleed on either side stays out.
        for (int i = 25; i < 30; ++i)
            both[i] = -5;
        QTest::newRow("speaking over the call") << both << call << Spans{} << Spans{{1.25, 1.5}} << Spans{{1.0, 2.0}};
        // The call has 40 levels against the microphone's 60. The 20 missing ones must be treated
        // as silence, neither read past the end nor used to shorten the microphone's list.
        QTest::newRow("a shorter call track counts as silence at its end")
            << bled << call.mid(0, 40) << Spans{} << Spans{} << Spans{{1.0, 2.0}};
    }

    void voiceFromLevels()
    {
        QFETCH(Levels, mic);
        QFETCH(Levels, call);
        QFETCH(Spans, muted);
        QFETCH(Spans, own);
        QFETCH(Spans, active);
        const Tracks::Voice voice = Tracks::voiceFromLevels(mic, call, muted);
        QCOMPARE(voice.mic, own);
        QCOMPARE(voice.call, active);
    }

    void voiceOnGeneratedTracks()
    {
        if (!hasFfmpeg())
            QSKIP("needs ffmpeg");
        QTemporaryDir dir;
        // The microphone: faint noise, the user's bursts at 1-2 s and 5-6 s, and the call's
        // 440 Hz coming back through it 20 dB lower at 3-4 s.
        QVERIFY(makeTrack(dir.filePath("mic.aac"),
                          "0.002*(random(0)-0.5)+0.5*sin(2*PI*300*t)*(between(t,1,2)+between(t,5,6))"
                          "+0.03*sin(2*PI*440*t)*between(t,3,4)",
                          7));
        QVERIFY(makeTrack(dir.filePath("system.aac"), "0.3*sin(2*PI*440*t)*between(t,3,4)", 7));

        // True for an empty list as well, so on its own it does not show that a voice was found;
        // the checks pair it with `covers`.
        const auto within = [](const Spans &spans, double from, double to) {
            return std::all_of(spans.cbegin(), spans.cend(),
                               [&](const Span &s) { return s.start >= from && s.end <= to; });
        };
        // One single span has to contain the whole stretch, so a burst broken into pieces does not
        // pass.
        const auto covers = [](const Spans &spans, double from, double to) {
            return std::any_of(spans.cbegin(), spans.cend(),
                               [&](const Span &s) { return s.start <= from && s.end >= to; });
        };

        std::optional<Tracks::Voice> voice = Tracks::voice(dir.path(), {}).result();
        QVERIFY(voice.has_value());
        // Borrows the timeline's JSON to show the spans found when a check fails; only its last
        // two fields, `mic` and `call`, are filled.
        const QByteArray figures = SpeakerTimeline{{}, {}, {}, voice->mic, voice->call}.toJson();
        // The stretches asked for are 0.1 s shorter at each end than the bursts, since windows and
        // codec frames do not line up exactly with the tones.
        QVERIFY2(covers(voice->mic, 1.1, 1.9) && covers(voice->mic, 5.1, 5.9), figures.constData());
        // Each span must lie near one of the two bursts, which also rules out any span around the
        // bleed at 3 to 4 s.
        for (const Span &s : voice->mic)
            QVERIFY2(within({s}, 0.85, 2.15) || within({s}, 4.85, 6.15), figures.constData());
        QVERIFY2(covers(voice->call, 3.1, 3.9) && within(voice->call, 2.85, 4.3), figures.constData());

        // Muted during the second burst: only the first is the user's.
        voice = Tracks::voice(dir.path(), {{4.9, 6.2}}).result();
        QVERIFY(voice.has_value());
        QVERIFY(covers(voice->mic, 1.1, 1.9));
        // The mute of 4.9 to 6.2 s is wider than the second burst, so no window at its edges may
        // be left over as a short span.
        QVERIFY(within(voice->mic, 0.85, 2.15));

        // Without the computer's sound there is no call; the bleed now counts as the user's.
        QVERIFY(QFile::remove(dir.filePath("system.aac")));
        voice = Tracks::voice(dir.path(), {}).result();
        QVERIFY(voice.has_value());
        // A missing call track is no failure: the result is there, with no call spans in it.
        QCOMPARE(voice->call, Spans{});
        QVERIFY(covers(voice->mic, 3.1, 3.9));

        // The .m4a names serve when the .aac ones are missing or empty.
        QVERIFY(QFile::rename(dir.filePath("mic.aac"), dir.filePath("mic.m4a")));
        // The empty mic.aac must be passed over in favour of mic.m4a and not stop the search. Only
        // the name has changed, so the decoder has to go by the contents and not by the extension.
        QVERIFY(writeFile(dir.filePath("mic.aac"), {}));
        QVERIFY(Tracks::voice(dir.path(), {}).result().has_value());
        QVERIFY(QFile::remove(dir.filePath("mic.m4a")));
        // All that is left is the mic.aac of 0 bytes. Without a microphone track to measure there
        // is no result at all, as opposed to a result with no spans.
        QCOMPARE(Tracks::voice(dir.path(), {}).result(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTracks)
#include "tst_tracks.moc"
