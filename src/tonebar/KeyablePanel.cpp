#include "tonebar/KeyablePanel.h"

#include "tonebar/ToneBarStyle.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int kCornerRadius = 12;
}

KeyablePanel::KeyablePanel(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_content(content)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setWindowTitle("Parlivo");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void KeyablePanel::setFrame(const QRect &frame)
{
    setFixedSize(frame.size());
    move(frame.topLeft());
}

void KeyablePanel::showWithoutActivating()
{
    show();
    raise();
}

bool KeyablePanel::acceptsFocus() const
{
    const Qt::WindowFlags flags = windowHandle() ? windowHandle()->flags() : windowFlags();
    return !(flags & Qt::WindowDoesNotAcceptFocus);
}

void KeyablePanel::becomeKey()
{
    if (!acceptsFocus()) {
        // Changing the widget's flags would re-create (and hide) the window: change the window's own
        // flags and tell the widget without telling the window system again.
        const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowDoesNotAcceptFocus;
        if (QWindow *window = windowHandle())
            window->setFlags(flags);
        overrideWindowFlags(flags);
    }
    activateWindow();
}

void KeyablePanel::resizeEvent(QResizeEvent *event)
{
    setMask(tonebarstyle::roundedRegion(rect(), kCornerRadius));
    QWidget::resizeEvent(event);
}

void KeyablePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    QWidget::mousePressEvent(event);
}

void KeyablePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void KeyablePanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
