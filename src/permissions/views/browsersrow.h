#pragma once
// The onboarding's row for the browser extension: one chip per installed browser showing
// whether the extension is in contact, and one note below chosen from all their statuses.
// A chip that can do something (install the extension, open the settings) takes clicks and
// lights up under the pointer; the others take no clicks at all. GUI thread only.

#include "permissions/permissions.h"
#include "ui/spring.h"

#include <QAbstractButton>
#include <QWidget>

class ChipFlow;
class ThemedLabel;

class BrowserChip : public QAbstractButton {
    Q_OBJECT
public:
    BrowserChip(const Permissions::Browser &browser, Permissions &permissions, QWidget *parent = nullptr);

    const Permissions::Browser &browser() const { return m_browser; }
    PermissionStatus status() const { return m_permissions.automation(m_browser); }
    // Whether a click does something.
    bool clickable() const;
    bool hovering() const { return m_hovering; }
    bool asked() const { return m_asked; }
    // The tool tip, also the second half of the accessible name.
    QString help() const;

    // The fill and the border as drawn now.
    QColor background() const;
    QColor border() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void act();
    void statusChanged();
    void setHovering(bool hovering);

    Permissions::Browser m_browser;
    Permissions &m_permissions;
    PermissionStatus m_shown;
    bool m_hovering = false;
    bool m_asked = false;
    SpringAnimation m_hover;
};

class BrowsersRow : public QWidget {
    Q_OBJECT
public:
    explicit BrowsersRow(Permissions &permissions, QWidget *parent = nullptr);

    QList<BrowserChip *> chips() const;
    // The note under the chips; empty while there is none.
    QString note() const;
    bool chipsShown() const;

    static QString title() { return QStringLiteral("Расширение в браузере"); }

private:
    void rebuild();
    void updateNote();

    Permissions &m_permissions;
    QWidget *m_chips;
    ChipFlow *m_flow;
    ThemedLabel *m_note;
};
