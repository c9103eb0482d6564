#pragma once
// Changes a test makes to the session's sound server, each undone by the object that made it:
// a module loaded for as long as the object lives, the default sink and source put back as they
// were. Driven through pactl, as a user's tools would.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace SoundServer {

// pactl with these arguments; its standard output, trimmed, or none when it failed.
std::optional<QString> pactl(const QStringList &arguments);

// Polls every 50 ms until `condition` holds; false after `timeoutMs`.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// A WAV file of a sine at half scale in `folder`, made by sox once and reused.
QString tone(const QString &folder, int frequency, int rate = 48000, int seconds = 60);

// Lets real time pass: the sound server plays on its own clock.
void sleepFor(double seconds);

} // namespace SoundServer

class LoadedModule {
public:
    LoadedModule(const QString &name, const QStringList &arguments);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    bool loaded() const { return !m_index.isEmpty(); }
    void unload();

private:
    QString m_index;
};

class SavedDefaults {
public:
    SavedDefaults();
    ~SavedDefaults();
    SavedDefaults(const SavedDefaults &) = delete;
    SavedDefaults &operator=(const SavedDefaults &) = delete;

private:
    QString m_sink;
    QString m_source;
};
