#pragma once
// The sixth screen: what the browser extension gives (the participants' real names), whether it
// has ever made contact (live: the line turns green by itself), and the three steps of loading it
// unpacked into a Chromium browser from the folder that ships with the program, with buttons
// that copy the extensions page's address and the folder's path and show the folder in the
// file manager. It stores nothing.

#include "onboarding/stepscreen.h"
#include "permissions/permissions.h"
#include "ui/spring.h"

#include <optional>

class CopyButton;
class CrossFade;
class ExtensionLink;
class Paragraph;
class StepLayout;
class ThemedLabel;

// The line that says whether the extension has been heard from: a blue dot with a pulsing ring
// while waiting, a green dot once connected, with the version the extension reported.
class ExtensionStatus : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionStatus(QWidget *parent = nullptr);

    void set(bool installed, const std::optional<QString> &version);
    bool installed() const { return m_installed; }
    QString title() const;
    QString detail() const;
    // Whether the ring pulses now.
    bool pulsing() const;
    // Whether the turn to connected is still moving.
    bool moving() const;
    QColor dotColor() const;
    // The turn between waiting and connected.
    static constexpr Spring spring{0.3, 0.85};

    static QString titleFor(bool installed);
    static QString detailFor(bool installed, const std::optional<QString> &version);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void present(bool installed, const std::optional<QString> &version);

    class Signal;
    Signal *m_signal;
    CrossFade *m_textFade;
    ThemedLabel *m_title;
    ThemedLabel *m_detail;
    bool m_installed = false;
};

class BrowserStep : public StepScreen {
    Q_OBJECT
public:
    struct Places {
        // The extension folder to show; none: the program carries none.
        std::optional<QString> folder;
    };
    // The places of the installed program.
    static Places standard();

    // Whether Yandex Browser is among the installed browsers the permission model found.
    static bool hasYandexBrowser(const QList<Permissions::Browser> &browsers);
    // Step 1's detail.
    static QString extensionsPageDetail(bool yandexBrowser);

    // `permissions` knows the installed browsers (read off the GUI thread at each refresh);
    // `clock` times the copy confirmations.
    BrowserStep(ExtensionLink &link, const Permissions &permissions, const Places &places, std::shared_ptr<Clock> clock,
                QWidget *parent = nullptr);

    ExtensionStatus *status() const { return m_status; }
    StepLayout *layout() const { return m_layout; }
    // The copy buttons: the address, and the path when there is a folder.
    QList<CopyButton *> copyButtons() const { return m_copies; }
    // The file manager's button; none without a folder.
    QWidget *folderButton() const { return m_folderButton; }
    // The detail of install step `number` (1 to 3).
    QString stepDetail(int number) const;
    QString stepTitle(int number) const;

private:
    void refresh();

    ExtensionLink &m_link;
    const Permissions &m_permissions;
    StepLayout *m_layout;
    ExtensionStatus *m_status;
    QList<CopyButton *> m_copies;
    QWidget *m_folderButton = nullptr;
    QList<ThemedLabel *> m_titles;
    QList<Paragraph *> m_details;
};
