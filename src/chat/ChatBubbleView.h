#pragma once

#include "chat/ChatMessage.h"

#include <QWidget>

class ChatBubbleText;
class QLabel;

// The round avatar of replies: "sparkles" on a tinted circle.
class ChatAvatarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    explicit ChatAvatarView(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One message: the user's on the right in the accent colour; replies and notices on the left with the
// avatar and, above them, their time.
class ChatBubbleView : public QWidget
{
    Q_OBJECT
public:
    explicit ChatBubbleView(const ChatMessage &message, QWidget *parent = nullptr);

    const ChatMessage &message() const { return m_message; }
    ChatBubbleText *bubble() const { return m_bubble; }
    QLabel *timeLabel() const { return m_time; }        // null for the user's messages
    ChatAvatarView *avatar() const { return m_avatar; }  // null for the user's messages
    QLabel *cutNote() const { return m_cutNote; }        // null unless the text was too long to show whole

private:
    ChatMessage m_message;
    ChatBubbleText *m_bubble = nullptr;
    QLabel *m_time = nullptr;
    ChatAvatarView *m_avatar = nullptr;
    QLabel *m_cutNote = nullptr;
};
