#pragma once
// A problem told where it happens: the warning sign and one sentence beside it, the sentence
// wrapping over as many lines as it needs and its first line level with the sign. The text is
// shown as written, never as markup. GUI thread only.

#include "ui/theme.h"

#include <QWidget>

class Icon;
class ThemedLabel;

class ProblemLine : public QWidget {
    Q_OBJECT
public:
    explicit ProblemLine(const QFont &font, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

    static constexpr int signSize = 16;

private:
    Icon *m_sign;
    ThemedLabel *m_text;
};
