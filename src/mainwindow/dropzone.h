#pragma once
// The card that invites the user to open or drop a recording: a file icon, a title and the
// formats, inside a dashed frame. The page that shows it owns the drop and the open action: the
// card only shows that files are being dragged over that page (targeted: accent colours and
// "Отпускай", wherever the pointer is) and opens the import panel when clicked. It takes no
// drops itself. GUI thread only.

#include "ui/spring.h"

#include <QAbstractButton>

class DropZone : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropZone(QWidget *parent = nullptr);

    bool isTargeted() const { return m_targeted; }
    void setTargeted(bool targeted);
    bool isHovered() const { return m_hovered; }
    QString title() const;

    // What the card draws now, as the springs have brought it.
    struct Look {
        QColor icon;
        QColor fill;
        QColor border;
    };
    Look look() const;

    static inline const QString formats =
        QStringLiteral("Аудио или видео — m4a, mp3, wav, mp4, webm. Можно сразу несколько.");
    static constexpr qreal dash = 6;
    static constexpr qreal gap = 5;
    static constexpr qreal lineWidth = 1.5;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal textWidth(qreal width) const;

    bool m_targeted = false;
    bool m_hovered = false;
    SpringAnimation m_target;
    SpringAnimation m_hover;
    qreal m_targetAmount = 0;
    qreal m_hoverAmount = 0;
};
