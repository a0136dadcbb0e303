#include "platform/widgets/WindowFrame.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int kPollMs = 50;
constexpr int kPolls = 40;

}  // namespace

QMargins knownFrameMargins(const QWidget *window)
{
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // Measured while the window manager is still reparenting, the margins can come out negative.
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return {};
    return frame;
}

void whenFramed(QWidget *window, std::function<void(const QMargins &)> framed)
{
    auto *timer = new QTimer(window);
    timer->setInterval(kPollMs);
    QObject::connect(timer, &QTimer::timeout, window,
                     [window, timer, framed = std::move(framed), tries = 0]() mutable {
                         const QMargins frame = knownFrameMargins(window);
                         if (frame.isNull() && ++tries < kPolls)
                             return;
                         timer->deleteLater();
                         if (!frame.isNull())
                             framed(frame);
                     });
    timer->start();
}
