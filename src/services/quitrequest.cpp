#include "services/quitrequest.h"

#include <QCoreApplication>

QuitRequest &QuitRequest::shared()
{
    static QuitRequest request;
    return request;
}

void QuitRequest::ask()
{
    Q_EMIT settling();
    if (m_decide)
        m_decide();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void QuitRequest::decideBy(std::function<void()> decide)
{
    m_decide = std::move(decide);
}
