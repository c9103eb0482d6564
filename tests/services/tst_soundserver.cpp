// The interface sounds on a real sound server: playing one opens a playback stream of this
// process; with sounds switched off none is opened. Needs the sound server of scripts/test-session.
#include "platform/linux/audiosinksoundoutput.h"
#include "platform/linux/pulseaudiosystem.h"
#include "services/defaults.h"
#include "services/sound.h"
#include "testenv.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// The playback streams this process has open on the server.
int ownStreams()
{
    PulseAudioSystem server;
    const std::optional<QList<AudioClient>> clients = server.clients();
    if (!clients)
        return -1;
    int count = 0;
    for (const AudioClient &client : *clients)
        if (client.isPlayback() && client.pid == QCoreApplication::applicationPid())
            ++count;
    return count;
}

} // namespace

class TestSoundServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        Sound::setOutput(std::make_shared<AudioSinkSoundOutput>());
    }

    void cleanup()
    {
        Sound::setOutput(nullptr);
        Defaults::resetStandard();
        m_home.reset();
    }

    void switchedOffOpensNoStream()
    {
        Defaults::standard().setBoolean(QStringLiteral("uiSounds"), false);
        QCOMPARE(ownStreams(), 0);
        Sound(Sound::Welcome).play(1);
        // Switched off, play() never reaches the output: nothing can appear later.
        QCOMPARE(ownStreams(), 0);
    }

    void playingOpensAStream()
    {
        Sound(Sound::Welcome).play(1);
        QTRY_COMPARE_WITH_TIMEOUT(ownStreams(), 1, 5000);
    }

private:
    std::unique_ptr<TempHome> m_home;
};

QTEST_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
