#pragma once
// What the user sees of the setup checks: the banner at the foot of the sidebar that shows the
// first problem with a button to the settings tab that fixes it (and how many more there are),
// and the one-line status row of the settings window. Problem and status texts come from
// outside (tool paths, server answers) and are shown as plain text. GUI thread only.

#include "engine/setup.h"

#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QVBoxLayout;
class SpringAnimation;
class TextButton;
class ThemedLabel;

class SetupBanner : public QWidget {
    Q_OBJECT
public:
    explicit SetupBanner(Setup &setup, QWidget *parent = nullptr);
    ~SetupBanner() override;

    // What the banner shows for a list of problems: the first one's title, the lines under it
    // (its detail, then "И ещё N — в настройках" when there are more) and the tab its button
    // opens. None for an empty list: the banner shows nothing.
    struct Content {
        QString title;
        QStringList lines;
        SettingsTab tab;
        std::optional<SettingsSpot> spot;
        bool operator==(const Content &) const = default;
    };
    static std::optional<Content> content(const QList<Setup::Problem> &problems);

    // What is shown now; none while hidden.
    const std::optional<Content> &shown() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void fade(bool in);
    void applyVisibility();

    Setup &m_setup;
    std::optional<Content> m_content;
    ThemedLabel *m_title;
    QVBoxLayout *m_lines;
    TextButton *m_fix;
    QGraphicsOpacityEffect *m_opacity;
    SpringAnimation *m_fade;
};

class StatusRow : public QWidget {
    Q_OBJECT
public:
    explicit StatusRow(const Setup::Status &status, QWidget *parent = nullptr);

    void setStatus(const Setup::Status &status);
    const Setup::Status &status() const { return m_status; }
    // The text shown now (empty when there is none).
    QString text() const;

private:
    void rebuild();
    void showChildren();

    Setup::Status m_status;
    QGraphicsOpacityEffect *m_opacity;
    SpringAnimation *m_fade;
};
