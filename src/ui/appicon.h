#pragma once
// The application's own icon at a given size, drawn sharp at any pixel ratio; it is named
// "Talvoren" to assistive technologies.

#include <QWidget>

class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(qreal size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
