#pragma once
// The four steps of loading the browser extension, unpacked, into a Chromium browser: open the
// extensions page (its address can be copied), switch on developer mode, load the extension's
// folder (its path can be copied, or the folder shown in the file manager), join a call. No
// browser is chosen or opened: the user pastes the address and the path. Each copy button says
// "Скопировано" for a moment on its own. GUI thread only.

#include "services/clock.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CapsuleButton;
class CopyButton;
class SettingsSection;

// One numbered step: the number in a tinted circle, the title over the detail, and the step's
// controls at the trailing end.
class ExtensionStep : public QWidget {
    Q_OBJECT
public:
    ExtensionStep(int number, const QString &title, const QString &detail, QWidget *action = nullptr,
                  QWidget *parent = nullptr);

    int number() const { return m_number; }
    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }

private:
    int m_number;
    QString m_title;
    QString m_detail;
};

class ExtensionSteps : public QObject {
    Q_OBJECT
public:
    // The address copied by the first step.
    static inline const QString extensionsPage = QStringLiteral("chrome://extensions");

    // Adds the four steps to `section` as rows. `folder` is the extension's folder (none: the
    // program carries none, and step 3's buttons are off); `clock` times the copy labels.
    ExtensionSteps(SettingsSection &section, const std::optional<QString> &folder, std::shared_ptr<Clock> clock,
                   QObject *parent = nullptr);

    const QList<ExtensionStep *> &steps() const { return m_steps; }
    CopyButton *addressButton() const { return m_address; }
    CopyButton *pathButton() const { return m_path; }
    CapsuleButton *revealButton() const { return m_reveal; }

    void setVisible(bool visible);

private:
    QList<ExtensionStep *> m_steps;
    CopyButton *m_address;
    CopyButton *m_path;
    CapsuleButton *m_reveal;
};
