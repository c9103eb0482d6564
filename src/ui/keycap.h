#pragma once
// A key as a hint shows it: its text in small semibold monospaced letters on a rounded well
// with a hairline border, at least 20 × 20 however short the text.

#include <QString>
#include <QWidget>

class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const QString &key, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int minimumSide = 20;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
};
