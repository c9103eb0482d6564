#pragma once
// The mark of a granted permission: a check in a circle and "Разрешено" in the success colour.
// A mark made to celebrate (the user has just granted the permission from this row) draws itself
// when first shown: a ring swells and fades while the check wipes in from the left and grows to
// full size. Otherwise, or while the desktop asks to reduce motion, it shows complete at once.

#include "ui/spring.h"

#include <QWidget>

class GrantedMark : public QWidget {
    Q_OBJECT
public:
    explicit GrantedMark(bool celebrate, QWidget *parent = nullptr);

    bool celebrate() const { return m_celebrate; }
    // How far the mark has drawn itself: 0 before its first showing, 1 once complete.
    qreal drawn() const { return m_drawn.value().toReal(); }

    QSize sizeHint() const override;

    static QString text() { return QStringLiteral("Разрешено"); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_celebrate;
    bool m_started = false;
    SpringAnimation m_drawn;
};
