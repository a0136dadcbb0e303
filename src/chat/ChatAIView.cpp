/*
 * Builds the chat page's widgets and keeps them in step with a ChatAIController. The controller's
 * signals drive everything shown: appended messages add bubbles, a reset rebuilds them all, and
 * each state change refreshes which parts are visible and whether Send is enabled. Bubbles are
 * made in weighted slices over turns of the event loop, and requests to scroll to the last message
 * are merged into one queued scroll, animated while the page is visible. Typed text, Return and
 * Send clicks go to the controller, and showing or hiding the page tells it a visit began or
 * ended.
 */
#include "chat/ChatAIView.h"

#include "chat/ChatAIController.h"
#include "chat/ChatBubbleText.h"
#include "chat/ChatBubbleView.h"
#include "chat/ChatRoundButton.h"
#include "chat/ChatStyle.h"
#include "chat/TypingIndicatorView.h"
#include "llm/LocalLLMService.h"
#include "platform/AppAccentColor.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/SymbolView.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

using chatstyle::TextStyle;

namespace {

constexpr int kMargin = 16;  // the page's default inset

// Plain-text format keeps the string literal, and the font is derived from the parent's, so
// `parent` must not be null.
QLabel *styledLabel(const QString &text, TextStyle style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(chatstyle::font(style, parent->font()));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

ChatAIView::ChatAIView(QWidget *parent)
    : ChatAIView(UserSession::shared(), SettingsManager::shared(), NetworkService::shared(), LocalLLMService::shared(),
                 parent)
{
}

// The controller is built without a parent and reparented only after the delegated constructor has
// built the page and connected it, so it is deleted together with the view.
ChatAIView::ChatAIView(UserSession &session, SettingsManager &settings, NetworkService &network, LocalLLMService &llm,
                       QWidget *parent)
    : ChatAIView(*new ChatAIController(session, settings, network, llm), parent)
{
    m_controller->setParent(this);
}

// A controller passed in here keeps its own parent; m_controller is a QPointer so that the show
// and hide handlers can tell when it is gone.
ChatAIView::ChatAIView(ChatAIController &controller, QWidget *parent) : QWidget(parent), m_controller(&controller)
{
    setObjectName("Chat AI");
    build();

    // addPendingBubbles adds only the bubbles the list still lacks, so one appended message
    // normally adds one bubble; the states are refreshed afterwards so that the bubble column is
    // shown once it has something.
    connect(m_controller, &ChatAIController::messageAppended, this, [this] {
        addPendingBubbles();
        refreshStates();
        scheduleScrollToLastMessage();
    });
    // rebuildBubbles hides the bubble column, so refreshStates must follow it to show the column
    // again when there are messages.
    connect(m_controller, &ChatAIController::messagesReset, this, [this] {
        rebuildBubbles();
        refreshStates();
        scheduleScrollToLastMessage();
    });
    connect(m_controller, &ChatAIController::isTypingChanged, this, [this] {
        refreshStates();
        refreshInput();
    });
    connect(m_controller, &ChatAIController::isLoadingHistoryChanged, this, &ChatAIView::refreshStates);
    connect(m_controller, &ChatAIController::historyErrorChanged, this, &ChatAIView::refreshStates);
    connect(m_controller, &ChatAIController::isLoggedInChanged, this, &ChatAIView::refreshStates);
    connect(m_controller, &ChatAIController::inputTextChanged, this, &ChatAIView::refreshInput);
    // The conversation so far, scrolled to its end.
    addPendingBubbles();
    // Does nothing while there are no bubbles yet, as for an empty conversation.
    scheduleScrollToLastMessage();
    refreshStates();
    refreshInput();
}

ChatAIController &ChatAIView::controller() const
{
    return *m_controller;
}

void ChatAIView::build()
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // The message list.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("messageList");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget is stretched to the viewport's width, so bubbles wrap to it rather than
    // scrolling sideways, which the policy below also turns off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setBackgroundRole(QPalette::Window);
    m_scroll->viewport()->setBackgroundRole(QPalette::Window);

    // Made without a parent: setWidget at the end of the list's construction takes ownership of
    // it.
    m_content = new QWidget;
    m_content->setObjectName("messageListContent");
    m_content->setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kMargin, 20, kMargin, 20);
    column->setSpacing(16);

    m_loading = new QWidget(m_content);
    m_loading->setObjectName("loadingIndicator");
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    loadingColumn->setSpacing(8);
    auto *spinner = new ProgressIndicator(24, m_loading);
    spinner->setColor(chatstyle::secondaryText(palette()));
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(
        styledLabel("Loading chat history...", TextStyle::Body, chatstyle::secondaryText(palette()), m_loading), 0,
        Qt::AlignHCenter);
    // The column runs loading indicator, empty state, bubbles, typing bubble, then a stretch that
    // keeps a short conversation at the top.
    column->addWidget(m_loading);

    m_emptyState = buildEmptyState();
    column->addWidget(m_emptyState);

    m_bubbleColumn = new QWidget(m_content);
    m_bubbleColumn->setObjectName("bubbles");
    m_bubbleLayout = new QVBoxLayout(m_bubbleColumn);
    m_bubbleLayout->setContentsMargins(0, 0, 0, 0);
    m_bubbleLayout->setSpacing(16);
    column->addWidget(m_bubbleColumn);

    m_typing = new TypingIndicatorView(m_content);
    m_typing->setObjectName("typingIndicator");
    column->addWidget(m_typing);
    column->addStretch(1);
    m_scroll->setWidget(m_content);

    // Below the list, so that it shows wherever the list is scrolled to.
    m_historyError = new QLabel(this);
    m_historyError->setObjectName("historyError");
    m_historyError->setTextFormat(Qt::PlainText);
    m_historyError->setWordWrap(true);
    m_historyError->setContentsMargins(kMargin, 6, kMargin, 6);
    m_historyError->setFont(chatstyle::font(TextStyle::Caption, font()));
    {
        QPalette p = m_historyError->palette();
        p.setColor(QPalette::WindowText, QColor(255, 149, 0));
        m_historyError->setPalette(p);
    }
    m_historyError->hide();

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_scroll, 1);
    page->addWidget(m_historyError);
    page->addWidget(divider);
    page->addWidget(buildInputBar());

    // Animates the scroll bar's value; it is stopped before each new scroll and whenever the user
    // scrolls.
    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    // Scrolling by hand (wheel, keys, the bar) ends following the last message.
    connect(m_scroll->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        m_followLastMessage = false;
        m_scrollAnimation->stop();
    });
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
}

// Parented to m_content, so it must be built after m_content exists; the sign-in hint's visibility
// is set later by refreshStates.
QWidget *ChatAIView::buildEmptyState()
{
    auto *state = new QWidget(m_content);
    state->setObjectName("emptyState");
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(0, 100, 0, 0);
    column->setSpacing(12);
    const QColor secondary = chatstyle::secondaryText(palette());
    column->addWidget(new SymbolView("bubble.left.and.bubble.right", 48, secondary, state), 0, Qt::AlignHCenter);
    column->addWidget(styledLabel("Start a conversation!", TextStyle::Headline, secondary, state));
    QLabel *hint = styledLabel("Ask me anything about transcription, writing, or general questions.",
                               TextStyle::Subheadline, secondary, state);
    hint->setWordWrap(true);
    column->addWidget(hint);
    m_signInHint = styledLabel("Sign in to save your chat history.", TextStyle::Caption, QColor(255, 149, 0), state);
    m_signInHint->setObjectName("signInHint");
    m_signInHint->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_signInHint);
    return state;
}

QWidget *ChatAIView::buildInputBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName("inputBar");
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(12);

    QColor tint = appAccentColor();
    tint.setAlphaF(0.1f);
    m_emojiButton = new ChatRoundButton("face.smiling", 36, 20, bar);
    m_emojiButton->setObjectName("emojiButton");
    m_emojiButton->setAccessibleName("Emoji");
    m_emojiButton->setColors(appAccentColor(), tint, tint);
    row->addWidget(m_emojiButton, 0, Qt::AlignVCenter);

    m_input = new QLineEdit(bar);
    m_input->setObjectName("messageInput");
    m_input->setPlaceholderText("Ask a question...");
    m_input->setAccessibleName("Message");
    m_input->setFrame(false);
    m_input->setFixedHeight(40);
    const QColor field = chatstyle::controlBackground(palette());
    // The field's colours are read from the palette once, here, and written as ARGB hex so that
    // their alpha is kept.
    m_input->setStyleSheet(QString("QLineEdit#messageInput { background: %1; color: %2; border: none;"
                                   " border-radius: 20px; padding: 0px 16px; }")
                               .arg(field.name(QColor::HexArgb), palette().color(QPalette::Text).name(QColor::HexArgb)));
    row->addWidget(m_input, 1, Qt::AlignVCenter);

    m_sendButton = new ChatRoundButton("paperplane.fill", 40, 16, bar);
    m_sendButton->setObjectName("sendButton");
    m_sendButton->setColors(Qt::white, appAccentColor(), QColor(Qt::gray));
    m_sendButton->setAccessibleName("Send");
    row->addWidget(m_sendButton, 0, Qt::AlignVCenter);

    // Each edit goes to the controller, whose inputTextChanged comes back to refreshInput; that
    // finds the texts equal and leaves the field alone, so there is no loop.
    connect(m_input, &QLineEdit::textChanged, m_controller, &ChatAIController::setInputText);
    // Return and Send both call sendMessage, which ignores blank text and is also gated by canSend
    // through the button's enabled state.
    connect(m_input, &QLineEdit::returnPressed, m_controller, &ChatAIController::sendMessage);
    connect(m_sendButton, &QAbstractButton::clicked, m_controller, &ChatAIController::sendMessage);
    return bar;
}

void ChatAIView::appendBubble(const ChatMessage &message)
{
    auto *bubble = new ChatBubbleView(message, m_bubbleColumn);
    // A long message is measured a moment after it is shown: keep the last message in view meanwhile,
    // unless the user has scrolled since.
    connect(bubble->bubble(), &ChatBubbleText::heightRefined, this, [this] {
        if (m_followLastMessage)
            scheduleScrollToLastMessage();
    });
    m_bubbleLayout->addWidget(bubble);
    m_bubbles.append(bubble);
}

void ChatAIView::rebuildBubbles()
{
    // Hidden while it changes, so that the column is laid out once rather than at every removal and insertion;
    // refreshStates() shows it again.
    m_bubbleColumn->hide();
    // Deleting the bubble widgets also takes them out of the layout; the list is then refilled
    // from the controller's messages.
    qDeleteAll(m_bubbles);
    m_bubbles.clear();
    addPendingBubbles();
}

void ChatAIView::addPendingBubbles()
{
    // The bubbles follow the controller's messages in order. A slice of them is added per turn of the event
    // loop, so that a page of long messages is made, shown and laid out a few at a time.
    const QList<ChatMessage> &messages = m_controller->messages();
    // The weight is checked before each bubble, so a slice adds at least one bubble and may
    // overshoot by one; for example, with messages of 100 characters each weighing 5,100, 58 of
    // them reach 295,800 and the 59th takes the slice to 300,900, ending it.
    qsizetype weight = 0;
    while (m_bubbles.size() < messages.size() && weight < kSliceWeight) {
        const ChatMessage &message = messages.at(m_bubbles.size());
        weight += kBubbleWeight + std::min(message.content.size(), ChatBubbleText::kMaxShownCharacters);
        appendBubble(message);
    }
    // A slice already scheduled will carry on from wherever the list stands, so a second one is
    // not queued.
    if (m_bubbles.size() == messages.size() || m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    // A timer rather than a posted call: Qt runs timers only once posted events are done, so a chain of
    // posted slices would keep every other timer (animations, the typing dots) waiting until the last.
    QTimer::singleShot(1, this, [this] {
        m_sliceScheduled = false;
        addPendingBubbles();
        // Each slice makes the list taller, so the view keeps following the end unless the user
        // scrolled in the meantime.
        if (m_followLastMessage)
            scheduleScrollToLastMessage();
    });
}

void ChatAIView::refreshStates()
{
    const bool loading = m_controller->isLoadingHistory();
    const bool empty = m_controller->messages().isEmpty();
    m_loading->setVisible(loading);
    // While the history loads, the spinner replaces the empty state; the bubble column shows
    // whenever there are messages, even during a load.
    m_emptyState->setVisible(empty && !loading);
    m_signInHint->setVisible(!m_controller->isLoggedIn());
    m_bubbleColumn->setVisible(!empty);
    m_typing->setVisible(m_controller->isTyping());
    const QString error = m_controller->historyError();
    // The error text is passed through chatstyle::clipped with 300 before it is shown.
    if (!error.isEmpty())
        m_historyError->setText("The chat history could not be loaded: " + chatstyle::clipped(error, 300));
    m_historyError->setVisible(!error.isEmpty());
}

void ChatAIView::refreshInput()
{
    // Setting equal text would still move the cursor to the end, so the field is written only when
    // the controller's text differs.
    if (m_input->text() != m_controller->inputText())
        m_input->setText(m_controller->inputText());
    // A Send that goes grey under the focus hands it to the message field, not to the next control.
    if (!m_controller->canSend() && m_sendButton->hasFocus())
        m_input->setFocus();
    m_sendButton->setEnabled(m_controller->canSend());
}

void ChatAIView::scheduleScrollToLastMessage()
{
    if (m_bubbles.isEmpty())
        return;
    // Set even when a scroll is already queued, so each request renews the following; the single
    // queued call then serves all requests made in the same turn.
    m_followLastMessage = true;
    if (m_scrollScheduled)
        return;
    m_scrollScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollScheduled = false;
        scrollToLastMessage();
    });
}

void ChatAIView::scrollToLastMessage()
{
    if (m_bubbles.isEmpty())
        return;
    // Let the list take its new size first.
    m_content->layout()->activate();
    // Runs the pending layout requests now, so the scroll bar's maximum already counts the bubbles
    // just added.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // To the end of the list (so that a typing bubble just below shows too), as long as the last message's
    // bottom edge stays in view.
    const ChatBubbleView *last = m_bubbles.last();
    const int bottom = last->mapTo(m_content, QPoint(0, last->height())).y();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // For example, with a 400-pixel viewport, a maximum of 1100 and the last bubble ending at
    // 1400, lowest is 1000 and the target is 1100, the end of the list.
    const int lowest = std::max(bar->minimum(), bottom - m_scroll->viewport()->height());
    const int target = std::max(lowest, std::min(bar->maximum(), bottom));
    m_scrollAnimation->stop();
    // A hidden page, or one already in place, jumps straight there, since an animation would not
    // be seen.
    if (!isVisible() || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void ChatAIView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new visit.
    if (!event->spontaneous() && m_controller)
        m_controller->pageShown();
}

void ChatAIView::hideEvent(QHideEvent *event)
{
    // A controller that is not the page's own may be gone first, when the window holding both closes.
    if (!event->spontaneous() && m_controller)
        m_controller->pageHidden();
    // The base handler runs after the controller has been told.
    QWidget::hideEvent(event);
}
