// Both tracks of a recording on one time origin, against the headless session's PulseAudio
// daemon: a stand-in call application plays a short burst at the same instant to the speakers
// (the call's sound) and into the microphone's feed (the user's voice); the burst must land at
// the same place in both decoded tracks.
#include "decodedaudio.h"
#include "platform/linux/pulsecapturefactory.h"
#include "recording/capture/captureclock.h"
#include "standin.h"
#include "testenv.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestCaptureAlignment : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void burstLandsTogetherInBothTracks()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        StandIn zoom(QStringLiteral("zoom"), StandIn::soundHelper());
        // Silence, then 100 ms of 1 kHz half a second into each stream.
        QVERIFY(zoom.start({QStringLiteral("name=call,sink=,tone=1000,burst=0.5:0.1"),
                            QStringLiteral("name=voice,sink=mic_feed,tone=1000,burst=0.5:0.1")}));
        QVERIFY(zoom.waitUntilReady());

        PulseCaptureFactory factory;
        auto system = factory.systemAudio();
        auto mic = factory.microphone();
        const QString systemPath = m_dir.filePath(QStringLiteral("system.aac"));
        const QString micPath = m_dir.filePath(QStringLiteral("mic.aac"));
        const double origin = Capture::monotonicSeconds();
        system->start(systemPath, QStringLiteral("Zoom"), origin);
        mic->start(micPath, origin);
        QThread::msleep(700);
        const auto uncorked = zoom.command(QStringLiteral("uncork"));
        QVERIFY(uncorked);
        QThread::msleep(1500);
        system->stop();
        mic->stop();

        const auto call = DecodedAudio::read(systemPath);
        const auto voice = DecodedAudio::read(micPath);
        QVERIFY(call && voice);
        const auto inCall = call->onset(0.05f);
        const auto inVoice = voice->onset(0.05f);
        QVERIFY(inCall && inVoice);
        const double played = *uncorked - origin + 0.5;
        qInfo("burst played at %.3f s; in the call track at %.3f s, in the microphone track at %.3f s", played, *inCall,
              *inVoice);
        QVERIFY2(std::abs(*inCall - *inVoice) <= 0.05, qPrintable(QString::number(*inCall - *inVoice)));
        // And both where it was played, give or take the output's own latency.
        QVERIFY(std::abs(*inCall - played) <= 0.1);
        QVERIFY(std::abs(*inVoice - played) <= 0.1);
    }
};

QTEST_GUILESS_MAIN(TestCaptureAlignment)
#include "tst_capturealignment.moc"
