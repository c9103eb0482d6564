#pragma once
// The in-memory chat threads about meetings: the key "" is the chat about all meetings, any
// other key is a meeting folder's path. Nothing is read from or written to disk.
// Created once by the application object; GUI thread only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

struct ChatMessage {
    QUuid id = QUuid::createUuid();
    bool fromUser = false;
    QString text;
    bool failed = false;
};

class Chats : public QObject {
    Q_OBJECT
public:
    explicit Chats(QObject *parent = nullptr) : QObject(parent) {}

    const QHash<QString, QList<ChatMessage>> &threads() const { return m_threads; }
    const QSet<QString> &busy() const { return m_busy; }

private:
    QHash<QString, QList<ChatMessage>> m_threads;
    QSet<QString> m_busy;
};
