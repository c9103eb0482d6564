#pragma once
// The staggered entry of the welcome and how-it-works screens: an element starts invisible and
// 14 pixels low and, once its screen shows it, fades in and rises into place on a spring
// (0.8 s, damping 0.75) that starts 0.1 + 0.11 × order seconds later, so the elements come one
// after another. While the desktop asks to reduce motion the element only fades, with the same
// delays. The element is placed inside the reveal, which takes its size.

#include <QWidget>

class QGraphicsOpacityEffect;
class SpringAnimation;

class Reveal : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal rise = 14;

    // Takes `element` over.
    Reveal(QWidget *element, int order, QWidget *parent = nullptr);
    ~Reveal() override;

    // The element's delay after the screen shows it, in milliseconds.
    static int delay(int order) { return 100 + 110 * order; }

    QWidget *element() const { return m_element; }
    int order() const { return m_order; }
    // 0 hidden … 1 revealed (the spring may overshoot a little).
    qreal progress() const { return m_progress; }
    // How far below its place the element is drawn now.
    qreal offset() const;
    qreal opacity() const;

    // Starts the entry (after the delay); once only.
    void start();
    // Puts the element in its revealed place at once (pictures and tests).
    void settle();
    // Settles every reveal under `root`.
    static void settleAll(QWidget *root);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply(qreal progress);
    void place();

    QWidget *m_element;
    int m_order;
    bool m_started = false;
    qreal m_progress = 0;
    QGraphicsOpacityEffect *m_opacity;
    SpringAnimation *m_spring;
};
