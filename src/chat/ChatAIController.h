#pragma once

#include "chat/ChatMessage.h"
#include "service/ServerModels.h"
#include "service/ServiceError.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class LocalLLMService;
class NetworkService;
class SettingsManager;
class UserSession;

// The state and behaviour of the chat page, free of widgets: the conversation, the input text, whether a
// reply is awaited or the history is loading; sending a question to the on-device model or the server
// (with one fallback to the server after a local failure), and loading the stored conversation. It may
// outlive its pages: the main window keeps one for every visit.
//
// Everything belongs to the user id it was made for. When the session's id changes to another, the
// conversation, the typed text, the typing state and the running history loads go, and the on-device model
// starts its conversation afresh; a reply or history page that comes afterwards for the earlier id is logged
// and dropped. Main thread only.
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
    bool isLoadingHistory() const { return !m_runningLoads.isEmpty(); }
    // Why the last history load failed, for the page to say so; empty once a load succeeds.
    QString historyError() const { return m_historyError; }
    bool isLoggedIn() const;
    // The send button's state: some text (spaces count) and no reply awaited.
    bool canSend() const { return !m_inputText.isEmpty() && !m_isTyping; }

    // Sends the input text (the send button and Return). Does nothing for blank text.
    void sendMessage();
    // Asks the server for the first page of the stored conversation. When it arrives it replaces the list;
    // the messages exchanged since the request, and questions whose reply had not come by then, follow it
    // in their order, unless the page already holds their exchange.
    void loadChatHistory();

    // The page came on screen: loads the history; while shown, logging in and a first user id reload it.
    void pageShown();
    void pageHidden();

    // Completions (public so that tests can feed them directly). A history page fed directly replaces the
    // list but for the questions still awaiting their reply; a page longer than what was asked for is cut to
    // it. A failed load leaves the list as it is. A local reply for another user id than the session's is
    // dropped; a server reply fed directly answers no question of the list.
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
    // What the list knows of each message beyond what it shows.
    struct MessageInfo
    {
        quint64 exchange = 0;          // its number among the messages made here (from 1); 0: from the history
        bool awaitingReply = false;    // a question whose reply has not come yet
        quint64 answeredBy = 0;        // a question: the exchange number of its reply, once that came
        std::optional<qint64> record;  // the server's record of the exchange, once known
    };

    // Who a request was made for: the user id, and the number of changes of user id before it.
    struct Asker
    {
        QString userId;
        quint64 generation = 0;
    };

    // Appends a message made here and returns its exchange number.
    quint64 append(const ChatMessage &message, MessageInfo info);
    quint64 append(const ChatMessage &message);
    qsizetype indexOfExchange(quint64 exchange) const;
    // Appends `reply` as the answer to the question with exchange number `question` (0: none); an exchange
    // that the shown history already holds is not shown twice.
    void answer(quint64 question, const ChatMessage &reply, std::optional<qint64> record);
    // True when no other user id has taken over since `asker` asked; otherwise logs that `what` is dropped.
    bool isForCurrentUser(const Asker &asker, const QString &what) const;
    // `exchangedBefore`: the number of messages made on this machine when the page was asked for.
    void applyHistoryPage(const parlivo::Result<parlivo::ChatHistoryData> &result, quint64 exchangedBefore);
    void setTyping(bool typing);
    void setHistoryError(const QString &error);
    void sendToServer(const Asker &asker, const QString &prompt, quint64 question);
    void receiveLocalReply(const parlivo::ChatResponse &result, const Asker &asker, const QString &prompt,
                           quint64 question);
    void receiveServerReply(const parlivo::Result<parlivo::ChatResponse> &result, const Asker &asker,
                            quint64 question);
    void requestHistoryReload();
    void onLoggedInChanged();
    void onUserIdChanged();
    void dropConversation();

    UserSession &m_session;
    SettingsManager &m_settings;
    NetworkService &m_network;
    LocalLLMService &m_llm;

    QList<ChatMessage> m_messages;
    QList<MessageInfo> m_info;  // one per message
    quint64 m_exchanged = 0;
    QString m_inputText;
    bool m_isTyping = false;
    QSet<quint64> m_runningLoads;  // the history loads of the current user id still under way
    quint64 m_lastLoad = 0;
    QString m_historyError;

    bool m_shown = false;
    bool m_reloadQueued = false;
    bool m_lastLoggedIn = false;
    QString m_lastUserId;
    quint64 m_userGeneration = 0;  // counts the changes from one user id to another
};
