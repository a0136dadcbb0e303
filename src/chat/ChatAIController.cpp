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

namespace {

// Whether the history messages among `messages` hold `message` as stored in `record`: the same record, side
// and text. A reply's record number alone could stand for something else; a reply is never hidden on it.
template <typename Info>
bool holdsStoredCopy(const QList<ChatMessage> &messages, const QList<Info> &info, const ChatMessage &message,
                     qint64 record)
{
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages.at(i);
        if (info.at(i).exchange == 0 && info.at(i).record == record && m.isFromUser == message.isFromUser &&
            m.content == message.content)
            return true;
    }
    return false;
}

}  // namespace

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

quint64 ChatAIController::append(const ChatMessage &message, MessageInfo info)
{
    info.exchange = ++m_exchanged;
    m_messages.append(message);
    m_info.append(info);
    emit messageAppended(message);
    return info.exchange;
}

quint64 ChatAIController::append(const ChatMessage &message)
{
    return append(message, MessageInfo());
}

qsizetype ChatAIController::indexOfExchange(quint64 exchange) const
{
    if (exchange == 0)
        return -1;
    for (qsizetype i = m_info.size() - 1; i >= 0; --i) {
        if (m_info.at(i).exchange == exchange)
            return i;
    }
    return -1;
}

bool ChatAIController::isForCurrentUser(const Asker &asker, const QString &what) const
{
    if (asker.generation == m_userGeneration && asker.userId == m_session.userId())
        return true;
    logLine("⚠️ Dropped " + what + " meant for user_id " + asker.userId);
    return false;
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
    const Asker asker{userId, m_userGeneration};
    // The text goes out exactly as typed, surrounding spaces included.
    const QString prompt = m_inputText;
    MessageInfo asked;
    asked.awaitingReply = true;
    const quint64 question = append(ChatMessage::makeLocal(prompt, true), asked);
    setInputText(QString());
    setTyping(true);

    if (!m_settings.useCloudAI() && m_llm.isModelLoaded()) {
        QPointer<ChatAIController> self(this);
        m_llm.generateChatReply(prompt, nullptr, [self, asker, prompt, question](const ChatResponse &response) {
            if (self)
                self->receiveLocalReply(response, asker, prompt, question);
        });
        return;
    }
    sendToServer(asker, prompt, question);
}

void ChatAIController::sendToServer(const Asker &asker, const QString &prompt, quint64 question)
{
    QPointer<ChatAIController> self(this);
    m_network.sendChatMessage(asker.userId, prompt, [self, asker, question](const Result<ChatResponse> &result) {
        if (self)
            self->receiveServerReply(result, asker, question);
    });
}

void ChatAIController::handleLocalReply(const ChatResponse &result, const QString &userId, const QString &prompt)
{
    receiveLocalReply(result, {userId, m_userGeneration}, prompt, 0);
}

void ChatAIController::handleServerReply(const Result<ChatResponse> &result)
{
    receiveServerReply(result, {m_session.userId(), m_userGeneration}, 0);
}

void ChatAIController::receiveLocalReply(const ChatResponse &result, const Asker &asker, const QString &prompt,
                                         quint64 question)
{
    // Asked for another user id: neither shown nor handed on to the server under the new one.
    if (!isForCurrentUser(asker, "a chat reply"))
        return;
    setTyping(false);
    if (result.success && result.reply) {
        answer(question, ChatMessage::makeLocal(*result.reply, false), std::nullopt);
        return;
    }
    // One fallback to the server; no typing indicator while it runs.
    sendToServer(asker, prompt, question);
}

void ChatAIController::receiveServerReply(const Result<ChatResponse> &result, const Asker &asker,
                                          quint64 question)
{
    if (!isForCurrentUser(asker, "a chat reply"))
        return;
    setTyping(false);
    if (!result.ok()) {
        answer(question, ChatMessage::makeLocal(failurePrefix() + result.error().localizedDescription(), false),
               std::nullopt);
        return;
    }
    const ChatResponse &response = result.value();
    ChatMessage message = ChatMessage::makeLocal(response.reply.value_or(noReplyText()), false);
    if (response.record_id)
        message.id = QString::number(*response.record_id) + "_ai";
    answer(question, message, response.record_id);
}

void ChatAIController::answer(quint64 question, const ChatMessage &reply, std::optional<qint64> record)
{
    const qsizetype asked = indexOfExchange(question);
    if (record) {
        if (holdsStoredCopy(m_messages, m_info, reply, *record)) {
            // A history page that came while the reply was on its way already holds the exchange: the
            // question's own copy goes, and the reply is not shown a second time.
            if (asked >= 0) {
                m_messages.removeAt(asked);
                m_info.removeAt(asked);
                emit messagesReset();
            }
            return;
        }
    }
    MessageInfo info;
    info.record = record;
    const quint64 exchange = append(reply, info);
    if (asked >= 0) {
        MessageInfo &q = m_info[asked];
        q.awaitingReply = false;
        q.answeredBy = exchange;
        q.record = record;
    }
}

void ChatAIController::loadChatHistory()
{
    const QString userId = m_session.userId();
    if (userId.isEmpty()) {
        logLine("⚠️ No user_id available yet for loading chat history");
        return;
    }
    logLine("📥 Loading chat history for user_id: " + userId);
    const quint64 load = ++m_lastLoad;
    m_runningLoads.insert(load);
    if (m_runningLoads.size() == 1)
        emit isLoadingHistoryChanged();
    QPointer<ChatAIController> self(this);
    const quint64 exchangedBefore = m_exchanged;
    m_network.fetchChatHistory(userId, kHistoryPageSize, 0,
                               [self, userId, load, exchangedBefore](const Result<ChatHistoryData> &result) {
        if (!self)
            return;
        // A change of user id forgets the loads made for the earlier one.
        if (!self->m_runningLoads.remove(load)) {
            logLine("⚠️ Dropped a chat history page meant for user_id " + userId);
            return;
        }
        if (self->m_runningLoads.isEmpty())
            emit self->isLoadingHistoryChanged();
        self->applyHistoryPage(result, exchangedBefore);
    });
}

void ChatAIController::handleHistoryResponse(const Result<ChatHistoryData> &result)
{
    applyHistoryPage(result, m_exchanged);
}

void ChatAIController::applyHistoryPage(const Result<ChatHistoryData> &result, quint64 exchangedBefore)
{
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
    QList<MessageInfo> info;
    messages.reserve(kept);
    info.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        const ChatMessageData &data = page.at(i);
        messages.append(ChatMessage{data.id, data.message, data.is_user, now, data.formatted_time});
        MessageInfo entry;
        entry.record = data.record_id;
        info.append(entry);
    }
    const QList<ChatMessage> stored = messages;
    const QList<MessageInfo> storedInfo = info;
    // What was said while the page was on its way, and the questions still unanswered when it was asked
    // for, stay after the stored conversation, unless it holds their exchange already.
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const MessageInfo &entry = m_info.at(i);
        if (entry.exchange == 0)
            continue;
        const bool since = entry.exchange > exchangedBefore;
        const bool unanswered =
            m_messages.at(i).isFromUser && (entry.awaitingReply || entry.answeredBy > exchangedBefore);
        if (!since && !unanswered)
            continue;
        if (entry.record && holdsStoredCopy(stored, storedInfo, m_messages.at(i), *entry.record))
            continue;
        messages.append(m_messages.at(i));
        info.append(entry);
    }
    m_messages = std::move(messages);
    m_info = std::move(info);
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
    if (changed && hadUser)
        dropConversation();
    if (changed && !userId.isEmpty() && m_messages.isEmpty())
        requestHistoryReload();
}

void ChatAIController::dropConversation()
{
    // The conversation outlives the page, not the user: another account never sees it, nor what was typed
    // or awaited for the earlier one, nor what the on-device model kept of it.
    ++m_userGeneration;
    m_llm.resetChatConversation();
    if (!m_messages.isEmpty()) {
        m_messages.clear();
        m_info.clear();
        emit messagesReset();
    }
    setInputText(QString());
    setTyping(false);
    setHistoryError(QString());
    if (!m_runningLoads.isEmpty()) {
        m_runningLoads.clear();
        emit isLoadingHistoryChanged();
    }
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
