#pragma once
// A plain-text paragraph that wraps at word boundaries with extra space between its lines, in a
// theme colour that follows the scheme. Optionally at most so many lines (the last one ends in
// "…" when the text is longer) and room for so many lines kept even for a shorter text. Its
// height follows its width. Outside text is never read as markup.

#include "ui/theme.h"

#include <QFont>
#include <QWidget>

class Paragraph : public QWidget {
    Q_OBJECT
public:
    Paragraph(const QString &text, const QFont &font, ThemeColor color, qreal lineSpacing = 0, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setColor(ThemeColor color);
    void setFont(const QFont &font);
    void setAlignment(Qt::Alignment alignment);
    // 0: as many lines as the text needs.
    void setMaximumLines(int lines);
    void setReservedLines(int lines);

    // The lines the text takes at `width`, after the maximum.
    int lineCount(int width) const;
    // Whether the text is cut at the current width.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line {
        QString text;
        qreal width;
    };
    QList<Line> lines(qreal width, bool *cut = nullptr) const;
    qreal lineHeight() const;
    int heightOf(int lineCount) const;

    QString m_text;
    QFont m_font;
    ThemeColor m_color;
    qreal m_lineSpacing;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_maximumLines = 0;
    int m_reservedLines = 0;
};
