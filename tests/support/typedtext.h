#pragma once
// Text typed as the keyboard sends it: a key press and a release for each character, carrying
// the character, so letters of any alphabet go in (QTest::keyClicks takes Latin-1 only).

#include <QString>
#include <QTest>
#include <QWidget>

inline void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
