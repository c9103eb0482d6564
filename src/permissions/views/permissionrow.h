#pragma once
// The rows in which the user sees and grants what recording needs: the permission rows of the
// settings window (the native style) and of the onboarding (larger, in panels). The rows only
// present `Permissions` and call its operations; the list (permissionslist.h) decides which
// rows there are and hands each its status. GUI thread only.

#include "permissions/permissions.h"
#include "ui/theme.h"

#include <QWidget>

#include <functional>

class FadingSlot;
class Paragraph;
class QGraphicsOpacityEffect;
class SpringAnimation;

enum class PermissionStyle { Native, Onboarding };

// What one row says and where it leads.
struct PermissionRowSpec {
    QString icon;
    ThemeColor tint = Color::accent();
    QString title;
    QString why;
    // Recording cannot do without it: marked "Нужно" in the native style.
    bool required = false;
    PermissionPane pane = PermissionPane::Microphone;
    // The help of the button that asks.
    QString askHelp = QStringLiteral("Проверить доступ ещё раз");
};

class PermissionRow : public QWidget {
    Q_OBJECT
public:
    // `request` asks for the permission; it starts its work and returns at once.
    PermissionRow(const PermissionRowSpec &spec, PermissionStyle style, Permissions &permissions,
                  std::function<void()> request, QWidget *parent = nullptr);
    ~PermissionRow() override;

    // The status shown; the first one set is how the row comes, later ones are changes.
    void setStatus(const PermissionStatus &status);
    const PermissionStatus &status() const { return m_status; }
    // The user has pressed this row's button during the row's life.
    bool asked() const { return m_asked; }

    // The control at the end of the row: a button, the granted mark or a reason text.
    QWidget *trailing() const;
    // Whether the control can be seen: not before the permissions have first been read.
    bool trailingShown() const;
    // The permission's name, and the instruction shown under the explanation while the
    // permission is refused.
    Paragraph *title() const { return m_title; }
    Paragraph *hint() const;

    static QString askText() { return QStringLiteral("Разрешить"); }
    static QString openText() { return QStringLiteral("Открыть настройки"); }
    static QString requiredText() { return QStringLiteral("Нужно"); }
    // The grey of a tile without a colour of its own: the browsers'.
    static QColor neutralTint() { return QColor(0x8E, 0x8E, 0x93); }

private:
    QWidget *makeTrailing(bool celebrate);
    void applyLoaded();
    void showHint(bool shown, bool animate);

    PermissionRowSpec m_spec;
    PermissionStyle m_style;
    Permissions &m_permissions;
    std::function<void()> m_request;
    PermissionStatus m_status;
    bool m_hasStatus = false;
    bool m_asked = false;
    FadingSlot *m_trailing;
    Paragraph *m_title;
    Paragraph *m_hint;
    QGraphicsOpacityEffect *m_hintOpacity;
    SpringAnimation *m_hintFade;
};
