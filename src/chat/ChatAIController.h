#pragma once

#include "chat/ChatMessage.h"
#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QList>
#include <QObject>
#include <QString>

class LocalLLMService;
class NetworkService;
class SettingsManager;
class UserSession;

// The state and behaviour of the chat page, free of widgets: the conversation, the input text, whether a
// reply is awaited or the history is loading; sending a question to the on-device model or the server
// (with one fallback to the server after a local failure), and loading the stored conversation. It may
// outlive its pages: the main window keeps one for every visit, and a user id that changes to another drops
// the conversation. Main thread only.
class ChatAIController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHistoryPageSize = 50;

    // Nothing is requested while building; the page calls pageShown() when it comes on screen.
    ChatAIController(UserSession &session, SettingsManager &settings, NetworkService &network, LocalLLMService &llm,
                     QObject *parent = nullptr);

    const QList<ChatMessage> &messages() const { return m_messages; }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    bool isTyping() const { return m_isTyping; }
    bool isLoadingHistory() const { return m_pendingHistoryLoads > 0; }
    // Why the last history load failed, for the page to say so; empty once a load succeeds.
    QString historyError() const { return m_historyError; }
    bool isLoggedIn() const;
    // The send button's state: some text (spaces count) and no reply awaited.
    bool canSend() const { return !m_inputText.isEmpty() && !m_isTyping; }

    // Sends the input text (the send button and Return). Does nothing for blank text.
    void sendMessage();
    // Asks the server for the first page of the stored conversation. When it arrives it replaces the list,
    // except for the messages exchanged since the request, which follow it.
    void loadChatHistory();

    // The page came on screen: loads the history; while shown, logging in and a first user id reload it.
    void pageShown();
    void pageHidden();

    // Completions (public so that tests can feed them directly). A history page fed directly replaces the
    // whole list; a page longer than what was asked for is cut to it. A failed load leaves the list as it is.
    void handleHistoryResponse(const parlivo::Result<parlivo::ChatHistoryData> &result);
    void handleLocalReply(const parlivo::ChatResponse &result, const QString &userId, const QString &prompt);
    void handleServerReply(const parlivo::Result<parlivo::ChatResponse> &result);

    static QString waitingForSessionNotice() { return QStringLiteral("Please wait while we set up your session..."); }
    static QString noReplyText() { return QStringLiteral("Sorry, I couldn't generate a response."); }
    static QString failurePrefix() { return QStringLiteral("Sorry, something went wrong: "); }

signals:
    void messageAppended(const ChatMessage &message);
    void messagesReset();
    void inputTextChanged();
    void isTypingChanged();
    void isLoadingHistoryChanged();
    void historyErrorChanged();
    void isLoggedInChanged();

private:
    void append(const ChatMessage &message);
    // `exchangedBefore`: the number of messages made on this machine when the page was asked for.
    void applyHistoryPage(const parlivo::Result<parlivo::ChatHistoryData> &result, quint64 exchangedBefore);
    void setTyping(bool typing);
    void setHistoryError(const QString &error);
    void sendToServer(const QString &userId, const QString &prompt);
    void requestHistoryReload();
    void onLoggedInChanged();
    void onUserIdChanged();

    UserSession &m_session;
    SettingsManager &m_settings;
    NetworkService &m_network;
    LocalLLMService &m_llm;

    QList<ChatMessage> m_messages;
    // For each message, its number among those made on this machine (from 1), or 0 for a history message.
    QList<quint64> m_exchangeNumbers;
    quint64 m_exchanged = 0;
    QString m_inputText;
    bool m_isTyping = false;
    int m_pendingHistoryLoads = 0;
    QString m_historyError;

    bool m_shown = false;
    bool m_reloadQueued = false;
    bool m_lastLoggedIn = false;
    QString m_lastUserId;
};
