#pragma once
// A paragraph of plain text that wraps to its width with extra space between its lines, in a
// theme colour that follows the scheme. It is always as tall as its lines need at the width it
// gets (height for width), so it is never cut, unless it is told to end after so many lines
// (the last one then ends in "…"). Room for a number of lines can be kept even for a shorter
// text, so that a changing text does not move what lies below. Outside text is shown as
// written, never as markup.

#include "ui/theme.h"

#include <QWidget>

class Paragraph : public QWidget {
    Q_OBJECT
public:
    Paragraph(const QString &text, ThemeColor color, const QFont &font, qreal lineSpacing = 0,
              Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setColor(ThemeColor color);
    void setAlignment(Qt::Alignment alignment);
    // The widest the paragraph grows; unset lets it take what it is given.
    void setMaximumTextWidth(int width);
    // 0: as many lines as the text needs.
    void setMaximumLines(int lines);
    void setReservedLines(int lines);

    // Whether the text is cut at the current width.
    bool isCut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line {
        QString text;
        qreal width;
    };
    QList<Line> lines(qreal width, bool *cut = nullptr) const;
    qreal textWidth(qreal width) const;
    int heightOf(qsizetype lineCount) const;

    QString m_text;
    ThemeColor m_color;
    qreal m_lineSpacing;
    Qt::Alignment m_alignment;
    int m_maximumTextWidth = -1;
    int m_maximumLines = 0;
    int m_reservedLines = 0;
};
