#pragma once
// The engine block of the tab "О программе": whether the transcription engine's tools are in
// place (uv, ffmpeg and the engine's Python environment), with ffmpeg's installation and the
// environment's build a press away, and the engine check with its retry. The section stands open
// under "Движок" while the engine needs attention, and otherwise folds behind one row that says
// it is all in order.
//
// The installation and the build are the program's one job each (engine/setupjob.h): a press
// starts it or joins the run under way, the run goes on when the page goes, and a page built
// mid-run shows it running. An installation ends with the engine check run again; a build does
// not. Tool paths and the tools' error lines are shown as plain text. GUI thread only.

#include "engine/engine.h"
#include "engine/setup.h"

#include <QObject>
#include <QString>

#include <optional>

class CapsuleButton;
class DisclosureRow;
class OneLineLabel;
class SettingsFlag;
class SettingsRow;
class SettingsSection;
class Spinner;
class StatusPill;
class StatusRow;
class ThemedLabel;
class QWidget;

class EngineStatus : public QObject {
    Q_OBJECT
public:
    // Adds the block's rows to `section`, whose header it sets.
    EngineStatus(SettingsSection &section, Setup &setup, QObject *parent = nullptr);

    // Whether the block stands open under "Движок", by the first rule that applies: a problem of
    // the engine check, a failed installation or build, a build under way: yes; the environment
    // built: no; otherwise yes exactly when uv is there to build it with.
    static bool needsAttention(const Setup::Status &engine, bool failed, bool preparing, bool prepared, bool uvFound);
    bool engineNeedsAttention() const;

    // The actions of the buttons; each returns at once.
    void installFFmpeg();
    void prepare();
    // Runs the engine check again, then reads the tools afresh.
    void checkAgain();
    // Reads the tools and the environment's marker from disk again.
    void refresh();

    // `path` with the home folder written as "~".
    static QString shortPath(const QString &path);

    bool isInstalling() const { return m_installing; }
    const std::optional<QString> &installError() const { return m_installError; }
    const std::optional<QString> &preparing() const { return m_preparing; }

    DisclosureRow *fold() const { return m_fold; }
    SettingsRow *uvRow() const { return m_uvRow; }
    SettingsRow *ffmpegRow() const { return m_ffmpegRow; }
    SettingsRow *environmentRow() const { return m_environmentRow; }
    // The second line of a tool's or the environment's row.
    static QString detail(const SettingsRow *row);
    CapsuleButton *installButton() const { return m_install; }
    CapsuleButton *prepareButton() const { return m_prepare; }
    Spinner *prepareSpinner() const { return m_spinner; }
    StatusPill *ffmpegPill() const { return m_ffmpegPill; }
    StatusPill *environmentPill() const { return m_environmentPill; }
    ThemedLabel *errorLine() const { return m_error; }
    StatusRow *checkStatus() const { return m_checkStatus; }
    CapsuleButton *checkAgainButton() const { return m_checkAgain; }

Q_SIGNALS:
    // The section changed between open and folded.
    void attentionChanged(bool attention);

private:
    SettingsRow *toolRow(const QString &title, const QString &detail, StatusPill *&pill, QWidget *action);
    void showTool(SettingsRow *row, StatusPill *pill, QWidget *action, const std::optional<QString> &path);
    void followInstallation(const Engine::Outcome &outcome);
    void followPreparation(const Engine::Outcome &outcome);

    SettingsSection &m_section;
    Setup &m_setup;
    bool m_installing = false;
    std::optional<QString> m_installError;
    std::optional<QString> m_preparing;
    bool m_attention = false;

    SettingsFlag *m_showEngine;
    DisclosureRow *m_fold;
    SettingsRow *m_uvRow;
    StatusPill *m_uvPill;
    SettingsRow *m_ffmpegRow;
    StatusPill *m_ffmpegPill;
    CapsuleButton *m_install;
    SettingsRow *m_environmentRow;
    OneLineLabel *m_environmentDetail;
    StatusPill *m_environmentPill;
    Spinner *m_spinner;
    CapsuleButton *m_prepare;
    QWidget *m_errorRow;
    ThemedLabel *m_error;
    SettingsRow *m_checkRow;
    StatusRow *m_checkStatus;
    CapsuleButton *m_checkAgain;
};
