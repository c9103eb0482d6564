// A clip's sound and video from a meeting whose audio.m4a holds tone bursts where its words
// are: the sound cut, faded, levelled and placed; the preview WAV; the MPEG-4 file as ffprobe
// and ffmpeg see it; failures before any frame, cancellation, and what is left on disk.

#include "clipfixture.h"
#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "editablemeeting.h"
#include "testaudio.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <stop_token>

using namespace Qt::StringLiterals;

namespace {

using Samples = std::vector<float>;

// Gives the time in seconds of the first sample, from `from` on, whose magnitude is strictly above
// the threshold. The time counts from the start of the sound, not from `from`, and a negative
// `from` starts at sample 0. Nothing loud enough gives no value.
std::optional<double> onset(const Samples &s, int rate, float threshold, double from = 0)
{
    for (size_t i = size_t(std::max(0.0, from * rate)); i < s.size(); ++i) {
        if (std::fabs(s[i]) > threshold)
            return double(i) / rate;
    }
    return std::nullopt;
}

// Largest magnitude in the half-open window from `from` to `to`, both cut to whole samples and
// held within the sound. An empty window gives 0, so a check for silence also passes where there
// are no samples.
double peak(const Samples &s, int rate, double from = 0, double to = 1e9)
{
    double most = 0;
    const size_t last = std::min(s.size(), size_t(std::max(0.0, to * rate)));
    for (size_t i = size_t(std::max(0.0, from * rate)); i < last; ++i)
        most = std::max(most, double(std::fabs(s[i])));
    return most;
}

// The words "раз", "два" and "три" start at 2.0, 2.6 and 5.0 s of the meeting, each a 0.3 s
// burst of 440 Hz; after "два" (spoken 0.49 s) comes a pause of 1.91 s, which is cut.
const QString bursts = u"0.5*sin(2*PI*440*t)*(between(t,2,2.3)+between(t,2.6,2.9)+between(t,5,5.3))"_s;

// -count_frames makes ffprobe decode the streams and add nb_read_frames, which video() compares
// with the count stored in the file. On failure the object is empty and `error` holds what ffprobe
// printed.
QJsonObject probe(const QString &file, QString *error)
{
    QProcess ffprobe;
    ffprobe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-count_frames"_s, u"-show_streams"_s, u"-show_format"_s,
                                 u"-of"_s, u"json"_s, file});
    if (!ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0) {
        *error = QString::fromUtf8(ffprobe.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The names of the top-level boxes of an MPEG-4 file, in order.
QStringList boxes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    while (!f.atEnd()) {
        const QByteArray head = f.read(8);
        if (head.size() < 8)
            break;
        // A box starts with a 32-bit big-endian size, which includes the header itself, and then a
        // four-letter type.
        quint64 size = qFromBigEndian<quint32>(head.constData());
        const QString name = QString::fromLatin1(head.mid(4, 4));
        qint64 header = 8;
        // Size 1 means that the real size follows the type as a 64-bit number, so the header is 16
        // bytes long instead of 8.
        if (size == 1) {
            size = qFromBigEndian<quint64>(f.read(8).constData());
            header = 16;
        }
        names.append(name);
        // The header has been read already, so it is taken off the jump: for a box of 32 bytes at
        // position 0, the position is 8 and 8 + 32 - 8 = 32 is the next box. Size 0 means the box
        // runs to the end of the file, so it is the last one; its name is already in the list.
        if (size == 0 || !f.seek(f.pos() + qint64(size) - header))
            break;
    }
    return names;
}

// The sound track's bits per second over the packets from `from` to `to` seconds.
double packetBitRate(const QString &file, double from, double to)
{
    // Each output line is a packet's time and its size in bytes. If ffprobe fails the result is 0,
    // which lies outside the range the caller accepts.
    QProcess ffprobe;
    ffprobe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, u"a"_s, u"-show_entries"_s,
                                 u"packet=pts_time,size"_s, u"-of"_s, u"csv=p=0"_s, file});
    if (!ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0)
        return 0;
    double bytes = 0;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        // The output ends with a newline, so splitting leaves an empty last piece without a size.
        if (fields.size() < 2)
            continue;
        const double at = fields.at(0).toDouble();
        if (at >= from && at < to)
            bytes += fields.at(1).toDouble();
    }
    return bytes * 8 / (to - from);
}

// Names that begin with a dot are listed only with QDir::Hidden; without it leftovers would go
// unseen and the checks for an empty list would always pass.
QStringList partials(const QString &folder)
{
    return QDir(folder).entryList({u".clip-*"_s}, QDir::Files | QDir::Hidden);
}

} // namespace

// The tests share one chain: folderWith() makes a meeting folder with known audio, clipOf() turns
// words of it into a Clip, ClipFrame::make() prepares its pictures, and ClipExport makes the sound
// or the file. Expected times are worked out by hand from the word times in burstTurn() and the
// tone times in `bursts`.
class TestClipExport : public QObject {
    Q_OBJECT

private:
    // Holds everything the tests write and is removed with the test object.
    QTemporaryDir m_dir;
    // Loaded once in initTestCase(); the tests that make frames dereference it without a check of
    // their own.
    std::optional<ClipArt> m_art;
    // Numbers the meeting folders, so that each test and each data row gets a fresh one and finds
    // no files left by another.
    int m_made = 0;

    // A meeting whose audio.m4a is made from `source` (lavfi), stored as AAC or, with `exact`,
    // as PCM under the same name so that levels can be checked to the sample.
    QString folderWith(const QString &source, double seconds, bool exact)
    {
        const QString folder = m_dir.filePath(QString::number(++m_made));
        QDir().mkpath(folder);
        const QString made = folder + (exact ? u"/made.wav"_s : u"/audio.m4a"_s);
        // An empty string tells the caller that the audio could not be made or put in place.
        if (!TestAudio::make(made, source, seconds))
            return {};
        if (exact && !QFile::rename(made, folder + u"/audio.m4a"_s))
            return {};
        return folder;
    }

    // Builds a meeting with this single turn and cuts the given words out of it; for three words
    // {0, 3} takes them all. There is no value when the turn cannot serve as a source. The meeting
    // object ends with this call, while the clip is used after it.
    std::optional<Clip> clipOf(const QString &folder, const Turn &turn, Clip::Range words)
    {
        const auto meeting = ClipFixture::meeting(folder, {turn});
        const std::optional<Clip::Source> source = Clip::Source::make(*meeting, turn);
        if (!source)
            return std::nullopt;
        return source->clip(words);
    }

    // The word times must match the tones in `bursts`; change both together, along with the times
    // worked out from them in the tests.
    Turn burstTurn()
    {
        return ClipFixture::turn(0, u"раз два три"_s, {2.0, 2.6, 5.0});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_art = ClipArt::load();
        QVERIFY(m_art);
    }

    void soundIsCutAndPlaced()
    {
        const QString folder = folderWith(u"aevalsrc='%1':s=16000"_s.arg(bursts), 8, true);
        QVERIFY(!folder.isEmpty());
        const std::optional<Clip> clip = clipOf(folder, burstTurn(), {0, 3});
        QVERIFY(clip);
        QCOMPARE(clip->skips.size(), 1);
        // "два" is taken to end at 2.6 + 0.49 = 3.09 s, and the next word starts at 5.0 s, a pause
        // of 1.91 s. It is shortened to 0.6 s, so 1.91 - 0.6 = 1.31 s are skipped.
        QVERIFY(qAbs(clip->skips.first().length - 1.31) < 1e-9);

        const ClipExport::Sound sound = ClipExport::sound(*clip);
        QCOMPARE(sound.rate, 16000);
        QCOMPARE(qint64(sound.samples.size()), qint64(16000 * clip->runningTime()) + 1);
        // Silence through the lead-in, the first word at 1.0 s, the second 0.6 s later, the
        // third 0.6 s after the second's estimated end (the pause shortened to 0.6 s).
        QVERIFY(peak(sound.samples, 16000, 0, 0.99) < 1e-6);
        QVERIFY(qAbs(*onset(sound.samples, 16000, 0.01) - 1.0) < 0.002);
        // The first burst sounds from 1.0 to 1.3 s, so a search from 1.35 s can only meet the
        // second. In the same way the next search starts at 1.95 s, after the second burst has
        // ended at 1.9 s, and should find the third at 2.69 s.
        QVERIFY(qAbs(*onset(sound.samples, 16000, 0.01, 1.35) - 1.6) < 0.002);
        QVERIFY(qAbs(*onset(sound.samples, 16000, 0.01, 1.95) - (1 + 0.6 + 0.49 + 0.6)) < 0.002);
        QVERIFY(peak(sound.samples, 16000, 1.91, 2.68) < 1e-6);
        QVERIFY(peak(sound.samples, 16000) <= 0.9);
    }

    // For the quiet row, an amplitude of 0.001 is an RMS of about 0.0007, and reaching 0.11 would
    // take a gain of about 156, so the limit of four decides: 0.004. The loud tone has an RMS of
    // 0.9/√2, about 0.636, and is turned down by about 0.173 to a peak of about 0.156.
    void levels_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("expectedPeak");
        QTest::newRow("silence stays silence") << u"anullsrc=r=16000:cl=mono"_s << 0.0;
        // A steady tone of amplitude 0.001: raised four times, no more.
        QTest::newRow("quiet raised at most 4×") << u"aevalsrc='0.001*sin(2*PI*300*t)':s=16000"_s << 0.004;
        // A steady loud tone: levelled to an RMS of 0.11, a peak of 0.11·√2.
        QTest::newRow("loud brought to speech level") << u"aevalsrc='0.9*sin(2*PI*300*t)':s=16000"_s
                                                      << 0.11 * std::sqrt(2.0);
        // A lone click in silence: the peak bounds the gain.
        QTest::newRow("a click held at 0.9") << u"aevalsrc='0.99*between(t,1.2,1.2005)':s=16000"_s << 0.9;
    }
    void levels()
    {
        QFETCH(QString, source);
        QFETCH(double, expectedPeak);
        const QString folder = folderWith(source, 4, true);
        QVERIFY(!folder.isEmpty());
        const std::optional<Clip> clip = clipOf(folder, ClipFixture::turn(0, u"раз два"_s, {1.0, 1.5}), {0, 2});
        QVERIFY(clip);
        // With a cut the fades around it would shape the sound too; the words stand close together
        // so that the level alone is tested.
        QVERIFY(clip->skips.isEmpty());
        const ClipExport::Sound sound = ClipExport::sound(*clip);
        const double got = peak(sound.samples, sound.rate);
        // The allowance is 3% of the expected peak. For the silent row that is zero, so the added
        // 1e-9 leaves room for rounding.
        QVERIFY2(qAbs(got - expectedPeak) <= expectedPeak * 0.03 + 1e-9, qPrintable(QString::number(got)));
    }

    void fades()
    {
        // A steady tone throughout: what shapes the sound is only the fades.
        const QString folder = folderWith(u"sine=frequency=200:sample_rate=16000,volume=0.5"_s, 10, true);
        QVERIFY(!folder.isEmpty());
        // "три" follows "два" after a long pause, so there is one cut.
        const std::optional<Clip> clip = clipOf(folder, burstTurn(), {0, 3});
        QVERIFY(clip);
        const ClipExport::Sound sound = ClipExport::sound(*clip);
        const int rate = sound.rate;
        // The sound starts 60 ms before the first word, which is placed at 1.0 s. The check below
        // compares the first 10 ms with a stretch after the fade: a straight 50 ms ramp has
        // reached 0.2 by then, under the limit of 0.3.
        const double start = 0.94;
        // 50 ms fade-in from the start of the sound.
        QVERIFY(peak(sound.samples, rate, start, start + 0.01) < peak(sound.samples, rate, start + 0.06, start + 0.2) * 0.3);
        // At the cut the speech fades out and in again over 60 ms each.
        const double cut = 1 + clip->skips.first().at;
        // Four milliseconds from the middle of two 60 ms ramps the level is still only about 0.07
        // of the full one if the ramps are straight.
        QVERIFY(peak(sound.samples, rate, cut - 0.004, cut + 0.004) < 0.02);
        // The window ends 80 ms before the cut, ahead of the 60 ms fade-out, and shows that the
        // tone is at full level there; otherwise the quiet at the cut would prove nothing.
        QVERIFY(peak(sound.samples, rate, cut - 0.2, cut - 0.08) > 0.1);
        // 250 ms fade-out at the end of the speech, then silence to the end.
        const double end = start + double(clip->skips.first().at + 0.06) + (clip->sound - clip->skips.first().at);
        const double full = peak(sound.samples, rate, end - 0.5, end - 0.3);
        // The window is centred 125 ms before the end, half of the 250 ms fade. A straight ramp is
        // at 0.54 where the window opens, so the peak comes out slightly above one half, within
        // the 0.08 allowed. The window spans four periods of the 200 Hz tone, enough to catch its
        // crests.
        const double halfway = peak(sound.samples, rate, end - 0.135, end - 0.115);
        QVERIFY2(qAbs(halfway / full - 0.5) < 0.08, qPrintable(QString::number(halfway / full)));
        QVERIFY(peak(sound.samples, rate, end + 0.002, 1e9) < 1e-6);
    }

    void soundData()
    {
        const QString folder = folderWith(u"aevalsrc='%1':s=16000"_s.arg(bursts), 8, true);
        const std::optional<Clip> clip = clipOf(folder, burstTurn(), {0, 2});
        QVERIFY(clip);
        // A temporary folder of its own, so that other programs' files do not count.
        const QString temporary = m_dir.filePath(u"temporary"_s);
        QVERIFY(QDir().mkpath(temporary));
        // An unset variable and an empty one both read as an empty array from qgetenv, so whether
        // it was set is kept apart in order to restore it exactly.
        const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary));
        // Shows that the change has reached Qt; if the temporary path were still the old one, an
        // empty listing of the new folder would say nothing.
        QCOMPARE(QDir::tempPath(), temporary);
        const QStringList meetingFiles = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray wav = ClipExport::soundData(*clip);
        const QStringList left = QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Restored before the checks below, because a failing QCOMPARE returns from the test at
        // once and would leave the changed variable to the tests after it.
        if (hadTemporary)
            qputenv("TMPDIR", before);
        else
            qunsetenv("TMPDIR");
        const ClipExport::Sound sound = ClipExport::sound(*clip);
        QCOMPARE(wav.left(4), "RIFF");
        QCOMPARE(wav.mid(8, 4), "WAVE");
        // The RIFF size counts everything after its own field, that is the whole file less the
        // first 8 bytes.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(3));  // IEEE float
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(16000));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(32));
        // The data chunk is searched for because other chunks can stand before it. Its name and
        // size take 4 bytes each, so the samples begin 8 bytes after the place found.
        const qsizetype data = wav.indexOf("data");
        QVERIFY(data > 0);
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + data + 4), quint32(sound.samples.size() * 4));
        QCOMPARE(std::memcmp(wav.constData() + data + 8, sound.samples.data(), sound.samples.size() * 4), 0);
        // Made without any file.
        QCOMPARE(left, QStringList());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), meetingFiles);
        // The preview reads back through the decoder the player uses.
        const QString back = m_dir.filePath(u"preview.wav"_s);
        QFile file(back);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wav);
        file.close();
        const Samples decoded = TestAudio::decode(back, 16000);
        QCOMPARE(decoded.size(), sound.samples.size());
    }

    // The sound from a point on, as the preview starts it under a picture already running:
    // whole samples from the nearest one, a valid file even past the end.
    void soundDataFrom_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("first");
        QTest::newRow("the start") << 0.0 << 0;
        QTest::newRow("a second in") << 1.0 << 100;
        QTest::newRow("between two samples") << 1.234 << 123;
        QTest::newRow("before the start") << -2.0 << 0;
        QTest::newRow("past the end") << 9.0 << 300;
    }
    void soundDataFrom()
    {
        QFETCH(double, from);
        QFETCH(int, first);
        // Three seconds at 100 samples a second, each sample a different value, so the first one
        // in the file tells where the cut fell: 1.234 s is position 123.4, which rounds to sample
        // 123 with value 123/300. A start of 9 s lies past the end and is held at 300, leaving no
        // samples.
        ClipExport::Sound sound;
        sound.rate = 100;
        for (int i = 0; i < 300; ++i)
            sound.samples.push_back(float(i) / 300);
        const QByteArray wav = ClipExport::soundData(sound, from);
        const qsizetype count = 300 - first;
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(100));
        const qsizetype data = wav.indexOf("data");
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + data + 4), quint32(count * 4));
        // Nothing follows the samples, so with none left the file ends right after the data
        // chunk's header.
        QCOMPARE(wav.size(), data + 8 + count * 4);
        // The fact chunk holds the number of samples after its own 8-byte name and size; it must
        // shrink with the cut just as the data size does.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + wav.indexOf("fact") + 8), quint32(count));
        if (count > 0)
            QCOMPARE(qFromLittleEndian<float>(wav.constData() + data + 8), float(first) / 300);
        QCOMPARE(ClipExport::soundData(sound, 0), ClipExport::soundData(sound));
    }

    void video()
    {
        // A faint hiss under the bursts, as a room has, so the sound track uses its bit rate.
        const QString folder = folderWith(u"aevalsrc='%1+0.03*(2*random(0)-1)':s=16000"_s.arg(bursts), 8, false);
        QVERIFY(!folder.isEmpty());
        std::optional<Clip> clip = clipOf(folder, burstTurn(), {0, 3});
        QVERIFY(clip);
        // Set before the frame is made from the clip, so that the exported pictures include an
        // underlined word.
        clip->words[1].mark = true;
        QVERIFY(clip->runningTime() <= 6);
        const std::optional<ClipFrame> frame = ClipFrame::make(*clip, *m_art);
        QVERIFY(frame);

        const QString out = m_dir.filePath(u"out/Встреча 5 марта.mp4"_s);
        // The folder has to exist beforehand: write() refuses a destination whose folder is
        // missing, as destinationRefused() checks.
        QDir().mkpath(QFileInfo(out).absolutePath());
        // A file from before is replaced.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        QList<double> progress;
        ClipExport::Report report;
        ClipExport::write(*frame, out, [&](double f) { progress.append(f); }, {}, &report);
        // One call for each frame. This count comes first, so that last() below is not reached
        // with an empty list.
        QCOMPARE(progress.size(), clip->frames());
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(report.frames, clip->frames());
        QVERIFY(partials(QFileInfo(out).absolutePath()).isEmpty());

        QString error;
        const QJsonObject info = probe(out, &error);
        QVERIFY2(!info.isEmpty(), qPrintable(error));
        const QJsonArray streams = info.value(u"streams"_s).toArray();
        QCOMPARE(streams.size(), 2);
        // The streams are told apart by type, so their order in the file does not matter. Whatever
        // is not video lands in `audio`, which is sound only because there are exactly two.
        QJsonObject video, audio;
        for (const QJsonValue &s : streams)
            (s.toObject().value(u"codec_type"_s).toString() == u"video"_s ? video : audio) = s.toObject();
        QCOMPARE(video.value(u"codec_name"_s).toString(), u"h264"_s);
        QCOMPARE(video.value(u"profile"_s).toString(), u"High"_s);
        QCOMPARE(video.value(u"width"_s).toInt(), 1080);
        QCOMPARE(video.value(u"height"_s).toInt(), 1350);
        QCOMPARE(video.value(u"r_frame_rate"_s).toString(), u"30/1"_s);
        QCOMPARE(video.value(u"avg_frame_rate"_s).toString(), u"30/1"_s);
        // nb_frames is the count the file states and nb_read_frames the one found by decoding;
        // both must match the clip, so neither a missing nor an undecodable picture goes
        // unnoticed. ffprobe gives these counts as strings.
        QCOMPARE(video.value(u"nb_frames"_s).toString().toInt(), clip->frames());
        QCOMPARE(video.value(u"nb_read_frames"_s).toString().toInt(), clip->frames());
        QCOMPARE(video.value(u"pix_fmt"_s).toString(), u"yuv420p"_s);
        QCOMPARE(video.value(u"color_range"_s).toString(), u"tv"_s);
        QCOMPARE(video.value(u"color_space"_s).toString(), u"bt709"_s);
        QCOMPARE(video.value(u"color_transfer"_s).toString(), u"bt709"_s);
        QCOMPARE(video.value(u"color_primaries"_s).toString(), u"bt709"_s);
        QCOMPARE(audio.value(u"codec_name"_s).toString(), u"aac"_s);
        QCOMPARE(audio.value(u"sample_rate"_s).toString(), u"44100"_s);
        QCOMPARE(audio.value(u"channels"_s).toInt(), 1);
        // The track is silent through the lead-in and the tail, where AAC needs next to nothing;
        // while the speech sounds it runs at its bit rate.
        const double speechEnd = 1 + clip->sound;
        // The window starts after the lead-in and stops 0.3 s before the speech ends, which keeps
        // the 250 ms fade-out from lowering the average.
        const double rate = packetBitRate(out, 1.1, speechEnd - 0.3);
        QVERIFY2(rate > 80'000 && rate < 112'000, qPrintable(QString::number(rate)));
        const double duration = info.value(u"format"_s).toObject().value(u"duration"_s).toString().toDouble();
        // A picture lasts 33 ms at 30 a second and an AAC packet of 1024 samples about 23 ms at
        // 44100 Hz; 60 ms lets the end be rounded up to whole ones of both.
        QVERIFY2(qAbs(duration - clip->runningTime()) < 0.06, qPrintable(QString::number(duration)));

        const QStringList top = boxes(out);
        QVERIFY(top.contains(u"moov"_s) && top.contains(u"mdat"_s));
        // With moov first a player can start before it has the whole file. Both boxes must be
        // known to exist by now, since indexOf gives -1 for a missing moov, which would pass this
        // comparison.
        QVERIFY2(top.indexOf(u"moov"_s) < top.indexOf(u"mdat"_s), qPrintable(top.join(u' ')));

        // The whole file decodes without a complaint.
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-i"_s, out, u"-f"_s, u"null"_s, u"-"_s});
        QVERIFY(ffmpeg.waitForFinished(60'000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        // ffmpeg can report damage and still exit with 0, so its error output has to be empty as
        // well.
        QCOMPARE(QString::fromUtf8(ffmpeg.readAllStandardError()), QString());

        // The sound as a player hears it: resampled, not relabelled, and where the picture says.
        const Samples heard = TestAudio::decode(out, 44100);
        QVERIFY(!heard.empty());
        QVERIFY(peak(heard, 44100, 0, 0.94) < 0.01);
        const std::optional<double> heardFirst = onset(heard, 44100, 0.05);
        QVERIFY(heardFirst);
        // If the 16000 Hz samples were only labelled as 44100 Hz, this word would start at
        // 16000/44100, about 0.36 s, instead of 1.0 s.
        QVERIFY2(qAbs(*heardFirst - 1.0) < 0.01, qPrintable(QString::number(*heardFirst)));
        const std::optional<double> third = onset(heard, 44100, 0.05, 2.3);
        QVERIFY(third);
        QVERIFY2(qAbs(*third - 2.69) < 0.01, qPrintable(QString::number(*third)));
        QVERIFY(peak(heard, 44100) < 0.95);
        // A quarter of a second from 1.0 s on, inside the first burst of 0.3 s. The third word has
        // been found near 2.69 s by now, so there are enough samples to copy. Relabelled sound
        // would have its tone near 1213 Hz instead of 440.
        const Samples burst(heard.begin() + 44100, heard.begin() + 44100 + 44100 / 4);
        QVERIFY(qAbs(TestAudio::dominantFrequency(burst, 44100) - 440) < 3);

        // The colours survive the conversion: the card and the background come back as drawn.
        const QString still = m_dir.filePath(u"still.png"_s);
        QProcess grab;
        // Takes the first picture of the file, which is the one to compare with the frame drawn at
        // time 0.
        grab.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, out, u"-frames:v"_s, u"1"_s, still});
        QVERIFY(grab.waitForFinished(60'000));
        QCOMPARE(grab.exitCode(), 0);
        const QImage decoded(still);
        QVERIFY(!decoded.isNull());
        std::optional<ClipFrame::Canvas> first = ClipFrame::canvas(1);
        frame->draw(*first, 0);
        const QImage &drawn = first->image;
        // The points lie on the plain card and on the background around it, clear of any
        // lettering. Each colour component may differ by 6 of 255, as compression is lossy; a
        // wrong matrix or range would show as a larger shift.
        for (const QPoint p : {QPoint(100, 1150), QPoint(20, 1330), QPoint(1070, 300), QPoint(540, 1230)}) {
            const QRgb a = decoded.pixel(p);
            const QRgb b = drawn.pixel(p);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            QVERIFY2(d <= 6, qPrintable(QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(d)));
        }
    }

    void failsBeforeAnyFrame_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing audio.m4a") << QByteArray() << false;
        QTest::newRow("unreadable audio.m4a") << QByteArray("not a sound at all") << true;
    }
    void failsBeforeAnyFrame()
    {
        QFETCH(QByteArray, audio);
        QFETCH(bool, exists);
        const QString folder = m_dir.filePath(QString::number(++m_made));
        const Turn turn = burstTurn();
        const auto meeting = ClipFixture::meeting(folder, {turn});
        const std::optional<Clip::Source> source = Clip::Source::make(*meeting, turn);
        QVERIFY(source);
        std::optional<Clip> clip = source->clip({0, 2});
        QVERIFY(clip);
        // The clip only holds the path of the audio, so it can be made first and the file taken
        // away afterwards. The result is ignored because there may be no file to remove.
        QFile::remove(clip->audio);
        if (exists) {
            QFile f(clip->audio);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(audio);
        }
        const std::optional<ClipFrame> frame = ClipFrame::make(*clip, *m_art);
        QVERIFY(frame);

        QVERIFY_THROWS_EXCEPTION(ClipExport::Failure, ClipExport::sound(*clip));
        QVERIFY_THROWS_EXCEPTION(ClipExport::Failure, ClipExport::soundData(*clip));
        const QString out = folder + u"/clip.mp4"_s;
        int calls = 0;
        // Caught by hand because the kind and the description are checked too. QFAIL returns from
        // the test if write() comes back without throwing.
        try {
            ClipExport::write(*frame, out, [&](double) { ++calls; });
            QFAIL("written without its sound");
        } catch (const ClipExport::Failure &failure) {
            QCOMPARE(failure.kind(), ClipExport::Failure::Kind::Audio);
            QVERIFY(failure.description().contains(u"audio.m4a"_s));
        }
        // No progress call means the sound was read before the first picture was finished.
        QCOMPARE(calls, 0);
        QVERIFY(!QFile::exists(out));
        QVERIFY(partials(folder).isEmpty());
    }

    void cancelled()
    {
        const QString folder = folderWith(u"aevalsrc='%1':s=16000"_s.arg(bursts), 8, false);
        const std::optional<Clip> clip = clipOf(folder, burstTurn(), {0, 3});
        QVERIFY(clip);
        const std::optional<ClipFrame> frame = ClipFrame::make(*clip, *m_art);
        QVERIFY(frame);
        const QString out = folder + u"/clip.mp4"_s;
        std::stop_source stop;
        int calls = 0;
        try {
            ClipExport::write(*frame, out, [&](double) {
                // The stop is asked for from inside the third progress call. The count staying at
                // 3 shows that the request takes effect before another frame is reported.
                if (++calls == 3)
                    stop.request_stop();
            }, stop.get_token());
            QFAIL("not cancelled");
        } catch (const ClipExport::Failure &failure) {
            QCOMPARE(failure.kind(), ClipExport::Failure::Kind::Cancelled);
        }
        QCOMPARE(calls, 3);
        QVERIFY(!QFile::exists(out));
        QVERIFY(partials(folder).isEmpty());

        // Asked to stop before it starts: nothing is drawn at all.
        std::stop_source early;
        early.request_stop();
        calls = 0;
        QVERIFY_THROWS_EXCEPTION(ClipExport::Failure, ClipExport::write(*frame, out, [&](double) { ++calls; }, early.get_token()));
        QCOMPARE(calls, 0);
        QVERIFY(!QFile::exists(out));
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"Планёрка"_s << u"2025-03-05 14-07 Планёрка.mp4"_s;
        // An empty name here means that no exact result is expected; only the general rules at the
        // end of fileName() are checked.
        QTest::newRow("slashes and dots") << u"../../etc/passwd"_s << QString();
        QTest::newRow("nothing left") << u"///"_s << u"2025-03-05 14-07 Встреча.mp4"_s;
    }
    void fileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        const QString got = ClipExport::fileName(title, QDateTime(QDate(2025, 3, 5), QTime(14, 7)));
        if (!name.isEmpty())
            QCOMPARE(got, name);
        QVERIFY(got.endsWith(u".mp4"_s));
        QVERIFY(!got.contains(u'/'));
        QVERIFY(got != u"."_s && got != u".."_s);
        // The name is joined to a folder and resolved as a path: the result must still lie
        // directly in that folder, whatever the title contained.
        QCOMPARE(QFileInfo(QDir(m_dir.path()).filePath(got)).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    }

    void destinationRefused_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder at the destination stays") << true;
        QTest::newRow("no folder to write into") << false;
    }
    void destinationRefused()
    {
        QFETCH(bool, folder);
        const QString meetingFolder = folderWith(u"aevalsrc='%1':s=16000"_s.arg(bursts), 8, false);
        const std::optional<Clip> clip = clipOf(meetingFolder, burstTurn(), {0, 2});
        QVERIFY(clip);
        const std::optional<ClipFrame> frame = ClipFrame::make(*clip, *m_art);
        QVERIFY(frame);
        QString out = meetingFolder + u"/missing/clip.mp4"_s;
        if (folder) {
            out = meetingFolder + u"/clip.mp4"_s;
            // Makes a folder with the very name the file should get, with a file inside to show
            // that it is neither replaced nor emptied.
            QVERIFY(QDir().mkpath(out));
            QFile inside(out + u"/keep.txt"_s);
            QVERIFY(inside.open(QIODevice::WriteOnly));
        }
        try {
            // The progress function is empty here, so write() has to manage without one.
            ClipExport::write(*frame, out, {});
            QFAIL("written");
        } catch (const ClipExport::Failure &failure) {
            QCOMPARE(failure.kind(), ClipExport::Failure::Kind::File);
        }
        if (folder)
            QVERIFY(QFile::exists(out + u"/keep.txt"_s));
        QVERIFY(partials(meetingFolder).isEmpty());
    }
};

QTEST_MAIN(TestClipExport)
#include "tst_clipexport.moc"
