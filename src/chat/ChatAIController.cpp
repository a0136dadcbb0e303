#include "chat/ChatAIController.h"

#include "llm/LocalLLMService.h"
#include "platform/Log.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "settings/SettingsManager.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace parlivo;

ChatAIController::ChatAIController(UserSession &session, SettingsManager &settings, NetworkService &network,
                                   LocalLLMService &llm, QObject *parent)
    : QObject(parent), m_session(session), m_settings(settings), m_network(network), m_llm(llm),
      m_lastLoggedIn(session.isLoggedIn()), m_lastUserId(session.userId())
{
    connect(&m_session, &UserSession::isLoggedInChanged, this, &ChatAIController::onLoggedInChanged);
    connect(&m_session, &UserSession::userIdChanged, this, &ChatAIController::onUserIdChanged);
}

bool ChatAIController::isLoggedIn() const
{
    return m_session.isLoggedIn();
}

void ChatAIController::setInputText(const QString &text)
{
    if (text == m_inputText)
        return;
    m_inputText = text;
    emit inputTextChanged();
}

void ChatAIController::setTyping(bool typing)
{
    if (typing == m_isTyping)
        return;
    m_isTyping = typing;
    emit isTypingChanged();
}

void ChatAIController::setHistoryError(const QString &error)
{
    if (error == m_historyError)
        return;
    m_historyError = error;
    emit historyErrorChanged();
}

void ChatAIController::append(const ChatMessage &message)
{
    m_messages.append(message);
    m_exchangeNumbers.append(++m_exchanged);
    emit messageAppended(message);
}

void ChatAIController::sendMessage()
{
    if (m_inputText.trimmed().isEmpty())
        return;
    const QString userId = m_session.userId();
    if (userId.isEmpty()) {
        logLine("⚠️ No user_id available - cannot send message");
        append(ChatMessage::makeLocal(waitingForSessionNotice(), false));
        return;
    }
    logLine("📤 Sending message with user_id: " + userId);
    // The text goes out exactly as typed, surrounding spaces included.
    const QString prompt = m_inputText;
    append(ChatMessage::makeLocal(prompt, true));
    setInputText(QString());
    setTyping(true);

    if (!m_settings.useCloudAI() && m_llm.isModelLoaded()) {
        QPointer<ChatAIController> self(this);
        m_llm.generateChatReply(prompt, nullptr, [self, userId, prompt](const ChatResponse &response) {
            if (self)
                self->handleLocalReply(response, userId, prompt);
        });
        return;
    }
    sendToServer(userId, prompt);
}

void ChatAIController::sendToServer(const QString &userId, const QString &prompt)
{
    QPointer<ChatAIController> self(this);
    m_network.sendChatMessage(userId, prompt, [self](const Result<ChatResponse> &result) {
        if (self)
            self->handleServerReply(result);
    });
}

void ChatAIController::handleLocalReply(const ChatResponse &result, const QString &userId, const QString &prompt)
{
    setTyping(false);
    if (result.success && result.reply) {
        append(ChatMessage::makeLocal(*result.reply, false));
        return;
    }
    // One fallback to the server; no typing indicator while it runs.
    sendToServer(userId, prompt);
}

void ChatAIController::handleServerReply(const Result<ChatResponse> &result)
{
    setTyping(false);
    if (!result.ok()) {
        append(ChatMessage::makeLocal(failurePrefix() + result.error().localizedDescription(), false));
        return;
    }
    const ChatResponse &response = result.value();
    ChatMessage message = ChatMessage::makeLocal(response.reply.value_or(noReplyText()), false);
    if (response.record_id)
        message.id = QString::number(*response.record_id) + "_ai";
    append(message);
}

void ChatAIController::loadChatHistory()
{
    const QString userId = m_session.userId();
    if (userId.isEmpty()) {
        logLine("⚠️ No user_id available yet for loading chat history");
        return;
    }
    logLine("📥 Loading chat history for user_id: " + userId);
    if (m_pendingHistoryLoads++ == 0)
        emit isLoadingHistoryChanged();
    QPointer<ChatAIController> self(this);
    const quint64 exchangedBefore = m_exchanged;
    m_network.fetchChatHistory(userId, kHistoryPageSize, 0,
                               [self, userId, exchangedBefore](const Result<ChatHistoryData> &result) {
        if (!self)
            return;
        if (self->m_session.userId() != userId) {
            // The session changed its user meanwhile: this conversation is not the current user's.
            if (--self->m_pendingHistoryLoads == 0)
                emit self->isLoadingHistoryChanged();
            return;
        }
        self->applyHistoryPage(result, exchangedBefore);
    });
}

void ChatAIController::handleHistoryResponse(const Result<ChatHistoryData> &result)
{
    applyHistoryPage(result, m_exchanged);
}

void ChatAIController::applyHistoryPage(const Result<ChatHistoryData> &result, quint64 exchangedBefore)
{
    if (m_pendingHistoryLoads > 0 && --m_pendingHistoryLoads == 0)
        emit isLoadingHistoryChanged();
    if (!result.ok()) {
        // What is shown stays; the page says why nothing newer came.
        logLine("❌ Failed to load chat history: " + result.error().localizedDescription());
        setHistoryError(result.error().localizedDescription());
        return;
    }
    setHistoryError(QString());
    const QList<ChatMessageData> &page = result.value().messages;
    logLine(QString("✅ Loaded %1 messages from history").arg(page.size()));
    // A server that sends more than was asked for gets no more room than it was asked for.
    const qsizetype kept = std::min<qsizetype>(page.size(), kHistoryPageSize);
    const QDateTime now = QDateTime::currentDateTime();
    QList<ChatMessage> messages;
    QList<quint64> numbers;
    messages.reserve(kept);
    numbers.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        const ChatMessageData &data = page.at(i);
        messages.append(ChatMessage{data.id, data.message, data.is_user, now, data.formatted_time});
        numbers.append(0);
    }
    // What was said while the page was on its way stays, after the stored conversation.
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_exchangeNumbers.at(i) > exchangedBefore) {
            messages.append(m_messages.at(i));
            numbers.append(m_exchangeNumbers.at(i));
        }
    }
    m_messages = std::move(messages);
    m_exchangeNumbers = std::move(numbers);
    emit messagesReset();
}

void ChatAIController::pageShown()
{
    m_shown = true;
    loadChatHistory();
}

void ChatAIController::pageHidden()
{
    m_shown = false;
}

void ChatAIController::onLoggedInChanged()
{
    const bool loggedIn = m_session.isLoggedIn();
    const bool becameTrue = loggedIn && !m_lastLoggedIn;
    m_lastLoggedIn = loggedIn;
    emit isLoggedInChanged();
    if (becameTrue)
        requestHistoryReload();
}

void ChatAIController::onUserIdChanged()
{
    const QString userId = m_session.userId();
    const bool changed = userId != m_lastUserId;
    const bool hadUser = !m_lastUserId.isEmpty();
    m_lastUserId = userId;
    if (changed && hadUser && !m_messages.isEmpty()) {
        // The conversation outlives the page, not the user: another account never sees it.
        m_messages.clear();
        m_exchangeNumbers.clear();
        emit messagesReset();
    }
    if (changed && !userId.isEmpty() && m_messages.isEmpty())
        requestHistoryReload();
}

void ChatAIController::requestHistoryReload()
{
    // A login publishes its state before its user id: load once the session has settled.
    if (!m_shown || m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        if (m_shown)
            loadChatHistory();
    });
}
