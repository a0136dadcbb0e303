#include "tonebar/KeyablePanel.h"

#include "platform/Compositing.h"
#include "tonebar/ToneBarStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

KeyablePanel::KeyablePanel(QWidget *content, QWidget *parent)
    : KeyablePanel(content, parlivo::compositingManagerRunning(), parent)
{
}

KeyablePanel::KeyablePanel(QWidget *content, bool translucent, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_content(content), m_translucent(translucent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setWindowTitle("Parlivo");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargins());
    layout->setSpacing(0);
    layout->addWidget(content);
}

QMargins KeyablePanel::shadowMargins() const
{
    if (!m_translucent)
        return {};
    return {kShadowBlur, kShadowBlur - kShadowOffsetY, kShadowBlur, kShadowBlur + kShadowOffsetY};
}

void KeyablePanel::setFrame(const QRect &frame)
{
    const QRect window = frame.marginsAdded(shadowMargins());
    setFixedSize(window.size());
    move(window.topLeft());
}

void KeyablePanel::paintEvent(QPaintEvent *)
{
    if (!m_translucent)
        return;
    const QRect content = rect().marginsRemoved(shadowMargins());
    if (m_shadow.isNull() || m_shadow.size() != content.size() + QSize(2 * kShadowBlur, 2 * kShadowBlur))
        m_shadow = tonebarstyle::roundedShadow(content.size(), kCornerRadius, kShadowBlur,
                                               tonebarstyle::withAlpha(Qt::black, kShadowOpacity));
    QPainter p(this);
    p.drawImage(content.topLeft() + QPoint(-kShadowBlur, kShadowOffsetY - kShadowBlur), m_shadow);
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
    // Without a compositor the window can't be see-through: cut the corners off instead.
    if (!m_translucent)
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
