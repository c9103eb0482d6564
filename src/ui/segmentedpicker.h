#pragma once
// A segmented picker: a sunken capsule holding a few choices side by side, the chosen one raised
// on a paper pill that slides to a new choice. Clicks, the arrow keys, Home and End choose; the
// picker's label is its accessible name (it is not drawn). Assistive technology meets it as a
// group named so whose choices are radio buttons, the current one checked, each chosen by its
// action as by a click. It shows the choice it is given and tells of the user's choice through
// `activated`, so the owner stores the choice first.

#include "ui/spring.h"

#include <QWidget>

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QString &label, const QStringList &segments, QWidget *parent = nullptr);

    const QStringList &segments() const { return m_segments; }
    int current() const { return m_current; }
    // Shows `index` as chosen (the pill slides there once the picker has been shown).
    void setCurrent(int index);
    // The segment at `pos`; -1 outside.
    int segmentAt(const QPoint &pos) const;
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose `index` (also when it is the current one).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QStringList m_segments;
    int m_current = 0;
    qreal m_pill = 0;
    bool m_shown = false;
    SpringAnimation m_slide;
};
