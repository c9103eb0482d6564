#pragma once
// The controls of the settings pages, beside the kit's switch (ui/toggleswitch.h), segmented
// picker (ui/segmentedpicker.h) and copy button (ui/copybutton.h) and the link button
// (settingsLink): a pop-up picker whose options may be parted by dividers, a row that expands and
// collapses the part of a section after it, and a text field that grows with its text.
//
// Every control tells only what the user did (`picked`, a flipped flag, typed text); a page sets
// what it shows without hearing it back, so writing a setting and following it never loops.
// GUI thread only.

#include "ui/copybutton.h"
#include "ui/spring.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

class OneLineLabel;

// A copy button of the settings: it puts `value` on the clipboard as plain text and says
// "Скопировано" for 1.6 s; a second press in that time copies again without making it longer.
// Its icon is 13 px and its tool tip is the whole of `value`.
inline constexpr std::chrono::milliseconds settingsCopyConfirmation{1600};
CopyButton *settingsCopyButton(const QString &title, const QString &value,
                               std::shared_ptr<Clock> clock = Clock::steady(),
                               std::chrono::milliseconds confirmation = settingsCopyConfirmation);
class ThemedLabel;

// A pop-up picker of options, each with a value of its own, where a divider may part groups of
// options.
class SettingsCombo : public QComboBox {
    Q_OBJECT
public:
    explicit SettingsCombo(const QString &accessibleName, QWidget *parent = nullptr);

    void addOption(const QString &label, const QString &value);
    void addDivider();

    // The value of the option shown; empty for none.
    QString value() const;
    // Shows the option of `value`, or none when no option has it; tells nobody.
    void setValue(const QString &value);
    // The labels in order, a divider as an empty text.
    QStringList labels() const;
    // The values of the options in order, dividers left out.
    QStringList values() const;
    // Chooses the option of `value` as the user would (tests, keyboard access).
    void pick(const QString &value);

Q_SIGNALS:
    // The user chose the option with `value`.
    void picked(const QString &value);
};

// A Boolean that a page owns and several views share: a disclosure row flips it, the page shows
// or hides the part it stands for, and two rows bound to one flag move together.
class SettingsFlag : public QObject {
    Q_OBJECT
public:
    explicit SettingsFlag(bool value = false, QObject *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void toggle() { setValue(!m_value); }

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value;
};

// A row that the user clicks to expand or collapse the part of a section that follows it: the
// title, an optional subtitle on one line, an optional value at the trailing end and an arrow
// that turns down while expanded. The flag is the page's; the row keeps no state of its own.
class DisclosureRow : public QAbstractButton {
    Q_OBJECT
public:
    DisclosureRow(const QString &title, SettingsFlag &expanded, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    void setValue(const QString &value);
    bool isExpanded() const;
    // The arrow's turn now, in degrees (0 pointing right, 90 down).
    qreal arrowAngle() const { return m_angle; }
    // What assistive technologies read as the row's value and hint.
    QString accessibleValue() const;
    QString accessibleHint() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(bool expanded);

    SettingsFlag &m_expanded;
    ThemedLabel *m_title;
    OneLineLabel *m_subtitle;
    ThemedLabel *m_value;
    SpringAnimation *m_turn;
    qreal m_angle = 0;
};

// A bordered text field of several lines that grows with its text between a least and a most
// number of lines, and scrolls beyond that.
class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextField(int minimumLines, int maximumLines, QWidget *parent = nullptr);

    // The lines the field is tall enough for now.
    int shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    int heightFor(int lines) const;

    int m_minimumLines;
    int m_maximumLines;
    int m_lines;
};
