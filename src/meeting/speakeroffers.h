#pragma once
// The two offers of the naming popover under the voice row. MergeCard: the typed name already
// belongs to another speaker of the meeting, so the card proposes to glue this speaker into that
// one; its two avatars slide into each other as it appears. GuessChip: the meeting's summary
// guessed who this speaker is; a click puts the (fuller) name into the field, saving nothing.
// Names and the guess's evidence come from outside and are shown as plain text. GUI thread only.

#include "ui/spring.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

class CapsuleButton;
class QLabel;

// The two discs of the card: this speaker's, and the other speaker's ringed in paper over it.
class MergeAvatars : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal size = 26;

    MergeAvatars(const QString &name, ThemeColor color, const QString &twinName, ThemeColor twinColor,
                 QWidget *parent = nullptr);
    void setName(const QString &name);
    // Slides them together after a moment (at once under reduced motion).
    void join();
    // The gap between the discs: 4 apart, -10 together.
    qreal spacing() const;
    bool together() const { return m_together; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    ThemeColor m_color;
    QString m_twinName;
    ThemeColor m_twinColor;
    bool m_together = false;
    qreal m_amount = 0;
    SpringAnimation m_motion{Spring{0.45, 0.65}};
    QTimer m_delay;
};

class MergeCard : public QWidget {
    Q_OBJECT
public:
    MergeCard(const QString &shown, ThemeColor color, const QString &twinName, ThemeColor twinColor,
              QWidget *parent = nullptr);

    static QString sentence(const QString &twinName);
    QString text() const;
    void setShown(const QString &shown);
    CapsuleButton *mergeButton() const { return m_button; }
    MergeAvatars *avatars() const { return m_avatars; }

Q_SIGNALS:
    void merge();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MergeAvatars *m_avatars;
    QLabel *m_text;
    CapsuleButton *m_button;
};

class GuessChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal height = 26;

    GuessChip(const QString &guessed, const QString &evidence, QWidget *parent = nullptr);

    static QString title(const QString &guessed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF capsule() const;
};
