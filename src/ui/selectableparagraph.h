#pragma once
// A paragraph of plain text that the reader can select and copy: it wraps to its width with
// extra space between its lines, is as tall as its lines need (height for width), and takes a
// selection by dragging, a word by a double click and the whole text by a triple click or
// Ctrl+A; Ctrl+C and the context menu copy it. It can be drawn struck through, the line in a
// colour of its own. The text's layout is kept for the width it was last drawn at, so a tall
// list of these costs one layout each until the width changes. Outside text is shown as written,
// never as markup. GUI thread only.

#include "ui/theme.h"

#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>

class SelectableParagraph : public QWidget {
    Q_OBJECT
public:
    SelectableParagraph(const QString &text, ThemeColor color, const QFont &font, qreal lineSpacing = 0,
                   QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setColor(ThemeColor color);
    // A solid line through every line of text, in `color`; none: no line.
    void setStrike(std::optional<ThemeColor> color);
    bool isStruck() const { return m_strike.has_value(); }

    // The selection as character positions, start and length; empty when nothing is selected.
    std::pair<qsizetype, qsizetype> selection() const;
    QString selectedText() const;
    void select(qsizetype start, qsizetype length);
    void selectAll();
    void copy() const;

    // The first line's height, for a mark drawn level with it.
    qreal firstLineHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The text laid out at `width`, kept until the text, the font or the width changes.
    QTextLayout &layoutAt(qreal width) const;
    qreal heightOf(const QTextLayout &layout) const;
    qsizetype positionAt(const QPointF &point);
    void forgetLayout();

    QString m_text;
    ThemeColor m_color;
    std::optional<ThemeColor> m_strike;
    qreal m_lineSpacing;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qreal m_layoutWidth = -1;
    mutable int m_hfwWidth = -1;
    mutable int m_hfwHeight = 0;

    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_selecting = false;
    // A triple click is a press soon after a double click.
    qint64 m_doubleClickAt = -1;
};
