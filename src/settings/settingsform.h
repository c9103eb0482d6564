#pragma once
// The form kit every page of the settings screen is built from. A page (SettingsPage) is one
// column of sections that scrolls only when it is taller than the screen's page area; a section
// (SettingsSection) has an optional header, a rounded box of rows parted by hairlines, and
// footer lines under the box; a row (SettingsRow) has a title, an optional one-line subtitle and
// a trailing control. The controls are in settingscontrols.h.
//
// Pages own no data: each control writes a stored setting through its typed accessor the moment
// it changes, and follows the setting back when another window writes it (Defaults::notifier()).
// Texts that come from outside (a server's answer, a tool's output) are shown as plain text.
// GUI thread only.

#include "services/settingstab.h"
#include "ui/theme.h"
#include "ui/weblink.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLayout;
class QPainter;
class QVBoxLayout;
class TextButton;
class ThemedLabel;

// A label of one line that cuts its text at the end (with "…") when the row is too narrow; the
// whole text is its tool tip then. Plain text only.
class OneLineLabel : public QWidget {
    Q_OBJECT
public:
    OneLineLabel(const QString &text, ThemeColor color, const QFont &font, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    ThemeColor color() const { return m_color; }
    void setColor(ThemeColor color);
    // Whether the text is cut now.
    bool isElided() const;
    // Where the text is cut: at the end (the default) or in the middle, which keeps both ends
    // of a path in sight.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();

    QString m_text;
    ThemeColor m_color;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

// A row of a section: the title, under it an optional subtitle on one line, and a control at
// the trailing end.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const;
    // No subtitle for an empty text.
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    OneLineLabel *subtitleLabel() const { return m_subtitle; }

    // Replaces the trailing control (the row takes it); none leaves the end empty.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    // Adds `content` under the title and subtitle, in the row's leading column (the row takes
    // it). A row without a title shows only its content there.
    void addContent(QWidget *content);
    // Puts `leading` (an icon, say) before the title, centred on the row (the row takes it).
    void setLeading(QWidget *leading);
    QWidget *leading() const { return m_leading; }

private:
    QVBoxLayout *m_texts;
    ThemedLabel *m_title;
    OneLineLabel *m_subtitle;
    QWidget *m_trailing = nullptr;
    QWidget *m_leading = nullptr;
};

// A section of a page. Rows go into the box in order; a hairline stands between each two rows
// that are shown, so rows may come and go. Footer lines stand under the box, 4 apart.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString &header = {}, QWidget *parent = nullptr);

    QString header() const;
    // Changes the header's text; an empty text hides it (unless an accessory is shown).
    void setHeader(const QString &header);
    // A control at the trailing end of the header line (a link button, for instance); the
    // section takes it. None removes it.
    void setHeaderAccessory(QWidget *accessory);
    QWidget *headerAccessory() const { return m_accessory; }
    // Adds `row` to the box (the section takes it) and gives it back.
    template<typename Row>
    Row *addRow(Row *row)
    {
        insertRow(row);
        return row;
    }
    // A plain row with a title and a trailing control.
    SettingsRow *addRow(const QString &title, QWidget *trailing = nullptr);
    // Puts `row` into the box before the row now at `index` (at the end for an index past the
    // last one) and gives it back; a row added while the page is on screen shows at once
    // unless it was hidden on purpose.
    template<typename Row>
    Row *addRowAt(int index, Row *row)
    {
        insertRowAt(index, row);
        return row;
    }
    // Takes `row` out of the box at once; the caller has it from then on.
    void takeRow(QWidget *row);
    // A footer line in the footer style.
    ThemedLabel *addFooter(const QString &text);
    // Any widget as a footer line (a line of text with a link, for instance).
    void addFooter(QWidget *line);

    // The rows in the box, shown or not.
    QList<QWidget *> rows() const;

    // Spacing and insets of every section, in logical pixels.
    static constexpr int rowInset = 10;
    static constexpr int footerSpacing = 4;

    // Whether `rows` holds a widget that is not hidden.
    static bool showsAny(const QLayout *rows);
    // The hairlines between the shown widgets of `rows`, inset like a section's rows.
    static void paintRules(QPainter &painter, const QLayout *rows, int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Box;
    void insertRow(QWidget *row);
    void insertRowAt(int index, QWidget *row);
    void showHeaderLine();

    ThemedLabel *m_header;
    QWidget *m_headerLine = nullptr;
    QWidget *m_accessory = nullptr;
    Box *m_box;
    QVBoxLayout *m_footer;
};

// A page of a tab: sections top to bottom in a column that scrolls vertically only when it is
// taller than the area it is given. It draws no background of its own.
class SettingsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    SettingsSection *addSection(const QString &header = {});
    // Adds any widget between the sections (the page takes it).
    void addBlock(QWidget *block);
    QWidget *column() const { return m_column; }
    // Scrolls `block` (one of the page's) to the top of the view, now or as soon as the page is
    // shown and laid out.
    void reveal(QWidget *block);
    // The place of the page brought into view when the page opens for it; by default none.
    virtual QWidget *spot(SettingsSpot spot) const;

    // The page's insets, in logical pixels.
    static constexpr int sideInset = 20;
    static constexpr int sectionSpacing = 22;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollToRevealed();

    QWidget *m_column;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_revealed;
};

// The explanatory text under a section: 11.5 px, the secondary colour, wrapped onto as many lines
// as it needs, plain text.
ThemedLabel *settingsFooter(const QString &text, QWidget *parent = nullptr);

// A link-style button in the accent colour.
TextButton *settingsLink(const QString &text, qreal pixels = 13, QWidget *parent = nullptr);

// Once `page` is on screen (after the current turn of the event loop), no text field of its
// window keeps the keyboard focus, so a page never opens with the caret in a key field.
void settingsUnfocused(QWidget *page);
