#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class ChatAIController;
class ChatBubbleView;
class ChatRoundButton;
class LocalLLMService;
class NetworkService;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;
class SettingsManager;
class TypingIndicatorView;
class UserSession;
struct ChatMessage;

// The "Chat AI" page: the conversation (history from the server, the user's questions and the replies),
// the typing bubble while a reply is awaited, and the input bar. It draws its controller's state and
// forwards the user's actions to it; each time the page comes on screen the history is loaded again.
class ChatAIView : public QWidget
{
    Q_OBJECT
public:
    // With a controller of its own, talking through the shared session, settings, network client and local
    // model, or the ones given.
    explicit ChatAIView(QWidget *parent = nullptr);
    ChatAIView(UserSession &session, SettingsManager &settings, NetworkService &network, LocalLLMService &llm,
               QWidget *parent = nullptr);
    // Draws a controller that outlives the page, starting from the conversation it holds.
    explicit ChatAIView(ChatAIController &controller, QWidget *parent = nullptr);

    ChatAIController &controller() const;

    // The page's parts.
    QScrollArea *messageList() const { return m_scroll; }
    // One per message of the controller, in order; a long conversation's are added over a few turns of the
    // event loop (kSliceWeight at a time).
    const QList<ChatBubbleView *> &bubbles() const { return m_bubbles; }
    // What one slice of bubbles may cost: each weighs kBubbleWeight plus the characters it shows.
    static constexpr qsizetype kBubbleWeight = 5'000;
    static constexpr qsizetype kSliceWeight = 300'000;
    QWidget *loadingIndicator() const { return m_loading; }
    // Says that the history could not be loaded (hidden otherwise).
    QLabel *historyErrorLabel() const { return m_historyError; }
    QWidget *emptyState() const { return m_emptyState; }
    QLabel *signInHint() const { return m_signInHint; }
    TypingIndicatorView *typingIndicator() const { return m_typing; }
    QLineEdit *inputField() const { return m_input; }
    ChatRoundButton *emojiButton() const { return m_emojiButton; }
    ChatRoundButton *sendButton() const { return m_sendButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    QWidget *buildEmptyState();
    QWidget *buildInputBar();
    void appendBubble(const ChatMessage &message);
    void rebuildBubbles();
    void addPendingBubbles();
    void refreshStates();
    void refreshInput();
    void scheduleScrollToLastMessage();
    void scrollToLastMessage();

    QPointer<ChatAIController> m_controller;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_loading = nullptr;
    QLabel *m_historyError = nullptr;
    QWidget *m_emptyState = nullptr;
    QLabel *m_signInHint = nullptr;
    QWidget *m_bubbleColumn = nullptr;
    QVBoxLayout *m_bubbleLayout = nullptr;
    QList<ChatBubbleView *> m_bubbles;
    TypingIndicatorView *m_typing = nullptr;
    QLineEdit *m_input = nullptr;
    ChatRoundButton *m_emojiButton = nullptr;
    ChatRoundButton *m_sendButton = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    bool m_scrollScheduled = false;
    bool m_sliceScheduled = false;
    bool m_followLastMessage = false;
};
