#pragma once
// The row "Библиотеки распознавания" of the section "Распознавание": while recognition is local
// and the local environment is not ready, the user can fetch the libraries now instead of at the
// first transcription. The row follows the program's one preparation job (engine/setupjob.h):
// a press starts it or joins the run under way, a row built mid-run shows the run's latest line,
// and the run carries on when the page goes. It says "Начинаю…" at once, then each progress line;
// it goes once the environment is ready; a failure shows its text with the button again.
// GUI thread only.

#include "engine/engine.h"
#include "engine/recognition.h"
#include "settings/settingsform.h"

class CapsuleButton;
class Setup;
class Spinner;

class LibrariesRow : public SettingsRow {
    Q_OBJECT
public:
    enum class State { Idle, Preparing, Failed };

    explicit LibrariesRow(Setup &setup, QWidget *parent = nullptr);

    State state() const { return m_state; }
    CapsuleButton *downloadButton() const { return m_download; }
    Spinner *spinner() const { return m_spinner; }

    // Shown while `recognition` is local and the local environment is not ready.
    void follow(Recognition recognition);
    // Starts the preparation, or joins the one under way.
    void prepareLocal();

Q_SIGNALS:
    // A preparation ended: the environment may be ready now.
    void environmentChanged();

private:
    void finished(const Engine::Outcome &outcome);
    void showState();

    Setup &m_setup;
    State m_state = State::Idle;
    Recognition m_recognition = Recognition::Cloud;
    CapsuleButton *m_download;
    Spinner *m_spinner;
};
