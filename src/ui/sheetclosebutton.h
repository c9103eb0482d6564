#pragma once
// The round close button of dialogs, popups and small windows. Clicking it, Esc or Ctrl+W
// closes the window it sits in (a dialog is rejected). Its tooltip names both keys.

#include <QAbstractButton>

class SheetCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SheetCloseButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Closes `window`: a dialog is rejected, anything else closed.
    static void dismiss(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
