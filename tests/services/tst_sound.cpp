// The interface sounds: which sound, how loud, and when nothing plays. The output is a fake that
// records what it was asked; the sound server's real output is tested in tst_soundserver.
#include "services/defaults.h"
#include "services/settings.h"
#include "services/sound.h"
#include "testenv.h"
#include "testmain.h"

#include <QTest>

namespace {

class CountedPlayback : public PlayingSound {
public:
    explicit CountedPlayback(int &alive) : m_alive(alive) { ++m_alive; }
    ~CountedPlayback() override { --m_alive; }

private:
    int &m_alive;
};

// Records every start; plays nothing. `refuse` makes it treat all data as unplayable.
class FakeOutput : public SoundOutput {
public:
    std::unique_ptr<PlayingSound> start(const QByteArray &data, float volume) override
    {
        starts.append({data, volume});
        if (refuse)
            return nullptr;
        return std::make_unique<CountedPlayback>(alive);
    }

    QList<std::pair<QByteArray, float>> starts;
    int alive = 0;
    bool refuse = false;
};

} // namespace

class TestSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_output = std::make_shared<FakeOutput>();
        Sound::setOutput(m_output);
    }

    void cleanup()
    {
        Sound::setOutput(nullptr);
        m_output.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void rawValuesAndAssets_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("sound");
        QTest::addColumn<float>("gain");
        QTest::newRow("welcome") << "welcome" << int(Sound::Welcome) << 0.45f;
        QTest::newRow("granted") << "granted" << int(Sound::Granted) << 0.40f;
        QTest::newRow("done") << "done" << int(Sound::Done) << 0.45f;
        QTest::newRow("recordStart") << "recordStart" << int(Sound::RecordStart) << 0.35f;
        QTest::newRow("recordStop") << "recordStop" << int(Sound::RecordStop) << 0.35f;
    }

    void rawValuesAndAssets()
    {
        QFETCH(QString, raw);
        QFETCH(int, sound);
        QFETCH(float, gain);
        const std::optional<Sound> s = Sound::fromRaw(raw);
        QVERIFY(s);
        QCOMPARE(int(Sound::Value(*s)), sound);
        QCOMPARE(s->rawValue(), raw);
        QCOMPARE(s->asset(), "Sounds/" + raw);
        QCOMPARE(s->gain(), gain);
    }

    void otherTextsAreNoSound()
    {
        for (const char *raw : {"", "Welcome", "record-start", "welcome "})
            QVERIFY2(!Sound::fromRaw(QString::fromUtf8(raw)), raw);
    }

    void volumeIsGainTimesFactor_data()
    {
        QTest::addColumn<int>("sound");
        QTest::addColumn<float>("factor");
        QTest::addColumn<float>("volume");
        QTest::newRow("welcome at 1.0") << int(Sound::Welcome) << 1.0f << 0.45f;
        QTest::newRow("granted at 1.0") << int(Sound::Granted) << 1.0f << 0.40f;
        QTest::newRow("done at 1.0") << int(Sound::Done) << 1.0f << 0.45f;
        QTest::newRow("recordStart at 0.5") << int(Sound::RecordStart) << 0.5f << 0.175f;
        QTest::newRow("recordStop at 0.5") << int(Sound::RecordStop) << 0.5f << 0.175f;
        QTest::newRow("silent factor") << int(Sound::Done) << 0.0f << 0.0f;
    }

    void volumeIsGainTimesFactor()
    {
        QFETCH(int, sound);
        QFETCH(float, factor);
        QFETCH(float, volume);
        Sound(Sound::Value(sound)).play(factor);
        QCOMPARE(m_output->starts.size(), 1);
        QVERIFY(qAbs(m_output->starts.first().second - volume) < 1e-6f);
        // The catalogue's own file, read from the compiled-in resources.
        QVERIFY(m_output->starts.first().first.startsWith("RIFF"));
    }

    void theSettingSwitchesSoundsOff_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: the key is missing
        QTest::addColumn<bool>("plays");
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("false") << QVariant(QStringLiteral("false")) << false;
        QTest::newRow("a text that is no Boolean") << QVariant(QStringLiteral("тихо")) << true;
        QTest::newRow("a number") << QVariant(0) << true;
    }

    void theSettingSwitchesSoundsOff()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, plays);
        if (stored.isValid())
            Defaults::standard().set(QStringLiteral("uiSounds"), stored);
        QCOMPARE(Sound::isEnabled(), plays);
        Sound(Sound::RecordStart).play(0.5f);
        QCOMPARE(m_output->starts.size(), plays ? 1 : 0);
    }

    void theLastPlayerOfEachSoundStaysAlive()
    {
        Sound(Sound::Done).play(1);
        Sound(Sound::Done).play(1);
        Sound(Sound::Granted).play(1);
        QCOMPARE(m_output->starts.size(), 3);
        // The first "done" was released when the second replaced it.
        QCOMPARE(m_output->alive, 2);
    }

    void unplayableDataPlaysNothingAndKeepsTheLastPlayer()
    {
        Sound(Sound::Welcome).play(1);
        m_output->refuse = true;
        Sound(Sound::Welcome).play(1);
        QCOMPARE(m_output->starts.size(), 2);
        QCOMPARE(m_output->alive, 1);
    }

    void withoutAnOutputNothingHappens()
    {
        Sound::setOutput(nullptr);
        Sound(Sound::Welcome).play(1);
        QCOMPARE(m_output->starts.size(), 0);
    }

private:
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<FakeOutput> m_output;
};

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
