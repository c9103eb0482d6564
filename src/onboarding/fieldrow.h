#pragma once
// The pieces of an onboarding text field, shared by the summary step's key and the cloud
// service's address: the row that holds the field (an icon and the field on a sunken, rounded
// ground whose border turns to the accent while the field has the focus) and the line under it
// that says how what was typed stands, 18 high whatever it shows. GUI thread only.

#include "ui/spring.h"
#include "ui/theme.h"

#include <QString>
#include <QWidget>

#include <optional>

class CrossFade;
class Icon;
class QLabel;
class QLineEdit;
class Spinner;

// What the line under a field shows.
struct FieldStatus {
    enum class Mark { None, Spinner, Ok, Problem };
    Mark mark = Mark::None;
    QString text;
    // The whole text, when it may be cut.
    QString help;
    friend bool operator==(const FieldStatus &, const FieldStatus &) = default;
};

class FieldRow : public QWidget {
public:
    static constexpr int rowHeight = 38;

    // Takes `field` over and gives it the row's look: no frame, no ground of its own.
    FieldRow(const QString &icon, QLineEdit *field, const QFont &font, QWidget *parent = nullptr);

    bool focused() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QLineEdit *m_field;
    Icon *m_icon;
    SpringAnimation m_focus;
    qreal m_amount = 0;
};

class FieldStatusLine : public QWidget {
public:
    static constexpr int lineHeight = 18;

    explicit FieldStatusLine(QWidget *parent = nullptr);

    // The old status fades out as the new one fades in; the same status again changes nothing.
    void setStatus(const FieldStatus &status);
    CrossFade *fade() const { return m_fade; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void recolor();
    // A long text stays on one line, cut at its end.
    void cut();

    Spinner *m_spinner;
    Icon *m_icon;
    QLabel *m_text;
    QString m_full;
    ThemeColor m_color = Color::inkSoft();
    CrossFade *m_fade;
    std::optional<FieldStatus> m_shown;
};
