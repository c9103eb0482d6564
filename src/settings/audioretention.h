#pragma once
// How long meeting audio stays on disk, and how much room the library and its audio take: the
// logic behind the retention picker and the size note of the general tab. A choice that would
// delete audio at once waits for the user's confirmation (`pending`); any other choice is only
// stored, and the library applies it itself at start and after each processed meeting. The
// sizes are summed off the GUI thread; the note arrives when they are ready. Transcripts,
// summaries and notes are never deleted, only audio. GUI thread only.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Library;

class AudioRetention : public QObject {
    Q_OBJECT
public:
    struct Choice {
        QString title;
        qint64 days;
    };
    // "Всегда" 0, "Год" 365, "3 месяца" 90, "Месяц" 30.
    static const QList<Choice> &choices();

    // `now` is the current time (the system's when none).
    AudioRetention(Library &library, std::function<QDateTime()> now = {}, QObject *parent = nullptr);

    // The stored retention in days; 0 keeps audio for ever.
    qint64 keepAudio() const;
    // The user picks `days`: stored at once, unless it would delete audio now; then it waits in
    // `pending` for confirm() or cancel().
    void choose(qint64 days);
    std::optional<qint64> pending() const { return m_pending; }
    // The confirmation's title for the pending retention; empty without one.
    QString pendingTitle() const;
    static QString confirmationMessage();
    static QString confirmationAction();
    // Stores the pending retention, deletes the audio it expires and measures again. A
    // retention the settings file refuses deletes nothing.
    void confirm();
    void cancel();

    // Sums the sizes of the library and of its audio off the GUI thread; `used` follows. While
    // a confirmed deletion runs, the measurement comes after it instead.
    void measure();
    // The size note: the total, or the total and the audio's share; none until measured.
    std::optional<QString> used() const { return m_used; }
    // The note for a total and an audio size in bytes.
    static QString note(qint64 total, qint64 audio);
    // The title for `count` meetings whose audio takes `bytes`.
    static QString title(qsizetype count, qint64 bytes);

Q_SIGNALS:
    void pendingChanged();
    void usedChanged();
    void keepAudioChanged();

private:
    QDateTime now() const;

    Library &m_library;
    std::function<QDateTime()> m_now;
    std::optional<qint64> m_pending;
    std::optional<QString> m_used;
    // Counts the measurements, so that only the latest one's sizes are shown.
    quint64 m_measures = 0;
    // Deletions under way; measuring waits for them.
    int m_pruning = 0;
};
