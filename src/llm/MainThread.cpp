#include "llm/MainThread.h"

#include <QCoreApplication>

namespace parlivo {

void postToMainThread(std::function<void()> task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        task();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace parlivo
