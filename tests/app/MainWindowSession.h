#pragma once

// The main window on the app's shared services, talking to a test service server: signed in as a user whose
// chat history the test sets, with the account page and the sign-in sheet driven from the keyboard. The
// shared services are made once per process: a test using it runs in a child of its own.

#include "account/AccountView.h"
#include "account/AuthSheet.h"
#include "app/MainView.h"
#include "app/PermissionPrompt.h"
#include "chat/ChatAIController.h"
#include "chat/ChatAIView.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "pages/NavigationItem.h"
#include "pages/sidebar/SidebarView.h"
#include "service/UserSession.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using testserver::Reply;

// Types `text` into `widget` one key press at a time: ASCII as QTest::keyClicks types it, any other character
// as a keyboard layout that has it sends it.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &event);
        }
    }
}

// One stored exchange: a question and its answer under one record number.
struct Exchange
{
    qint64 record;
    QString question;
    QString answer;
};

inline QByteArray exchangesBody(const QList<Exchange> &exchanges)
{
    QJsonArray messages;
    for (const Exchange &e : exchanges) {
        for (const bool isUser : {true, false})
            messages.append(QJsonObject{{"id", QString("%1-%2").arg(e.record).arg(isUser ? "u" : "a")},
                                        {"record_id", e.record}, {"message", isUser ? e.question : e.answer},
                                        {"is_user", isUser}, {"timestamp", "2024-03-05 15:07:00"},
                                        {"formatted_time", "3:07 PM"}});
    }
    const QJsonObject data{{"messages", messages}, {"total_records", qint64(messages.size())}, {"limit", 50},
                           {"offset", 0}, {"has_more", false}};
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The main window on the shared services, signed in as `userId`, talking to a test service whose stored
// chat history is `histories` (by user id) and whose chat replies are held until the test releases them.
class SessionWindow
{
public:
    // Signed in under `userName` unless `loggedIn` is false (a guest with the id). With no id, a first launch:
    // the app asks "open_app.php", which answers `openApp` (the test service's own answer when not given).
    explicit SessionWindow(const QString &userId, const QString &userName = {}, bool loggedIn = true,
                           const std::optional<Reply> &openApp = std::nullopt)
    {
        listening = server.listen();
        qputenv("PARLIVO_SERVICE_URL", server.baseAddress().toUtf8());
        {
            QSettings store("Parlivo", "Parlivo");
            if (userId.isEmpty())
                store.remove("userId");
            else
                store.setValue("userId", userId);
            store.setValue("isLoggedIn", loggedIn);
            store.setValue("userName", userName);
        }
        if (openApp)
            server.setReply("open_app.php", *openApp);
        server.setHandler("get_chat_ai_history.php", [this](const testserver::RecordedRequest &request) {
            return Reply::json(exchangesBody(histories.value(request.queryItems().queryItemValue("user_id"))));
        });
        server.setReply("chat_qwen.php", Reply::hold());
        server.setHandler("email_login.php", [this](const testserver::RecordedRequest &request) {
            const QString email = request.json().value("email").toString();
            if (!accounts.contains(email))
                return Reply::json(QByteArray(R"({"success":false,"message":"Invalid email or password"})"));
            const Account &account = accounts[email];
            const QJsonObject data{{"user_id", account.userId}, {"user_name", account.name}, {"email", email}};
            const Reply reply = Reply::json(QJsonObject{{"success", true}, {"data", data}});
            return heldLogins.contains(email) ? Reply::held(reply) : reply;
        });
        // Built once the store and the service address are in place: the shared services read them.
        view = std::make_unique<MainView>();
        view->resize(1200, 750);
        view->show();
        // The launch's prompt, out of the way before the test's own windows take the activation.
        EXPECT_TRUE(closePermissionPrompt(*view));
        sidebar = qobject_cast<SidebarView *>(view->sidebar());
    }

    int historyRequests() const { return int(server.requestsTo("get_chat_ai_history.php").size()); }

    // Settings, then Chat AI: a new page, once its history load has ended.
    ChatAIView *visitChat()
    {
        const int before = historyRequests();
        sidebar->pageButton(NavigationItem::settings)->click();
        sidebar->pageButton(NavigationItem::chatAI)->click();
        auto *page = qobject_cast<ChatAIView *>(view->currentPage());
        if (!page || !testutil::waitUntil([&] {
                return historyRequests() > before && !page->controller().isLoadingHistory();
            }))
            return nullptr;
        return page;
    }

    // Types `text` into the page's message field and presses Return; true once the server holds the question.
    bool ask(ChatAIView *page, const QString &text)
    {
        const int held = server.heldCount("chat_qwen.php");
        typeText(page->inputField(), text);
        QTest::keyClick(page->inputField(), Qt::Key_Return);
        return testutil::waitUntil([&] { return server.heldCount("chat_qwen.php") == held + 1; });
    }

    // The account page, chosen in the sidebar, in the active window.
    AccountView *visitAccount()
    {
        sidebar->pageButton(NavigationItem::account)->click();
        auto *page = qobject_cast<AccountView *>(view->currentPage());
        view->activateWindow();
        return page && QTest::qWaitForWindowActive(view.get()) ? page : nullptr;
    }

    // Space on the account page's "Sign Out"; true once signed out.
    bool signOut()
    {
        AccountView *page = visitAccount();
        auto *button = page ? page->findChild<QAbstractButton *>("signOutButton") : nullptr;
        if (!button || !button->isVisible())
            return false;
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        return !UserSession::shared().isLoggedIn();
    }

    // Space on the account page's "Login / Sign Up"; in the sheet, the address and the password typed into
    // the focused fields, Tab from one to the next, and Space on the submit button that Tab reaches. The
    // sheet, while the answer is on its way (null when a step failed, with a test failure).
    QPointer<AuthSheet> signIn(const QString &email, const QString &password)
    {
        AccountView *page = visitAccount();
        auto *login = page ? page->findChild<QAbstractButton *>("loginButton") : nullptr;
        EXPECT_TRUE(login && login->isVisible());
        if (!login || !login->isVisible())
            return nullptr;
        login->setFocus(Qt::TabFocusReason);
        QTest::keyClick(login, Qt::Key_Space);
        QPointer<AuthSheet> sheet = page->authSheet();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return nullptr;
        sheet->activateWindow();
        EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == sheet; }));
        auto focused = [] { return QApplication::focusWidget(); };
        EXPECT_EQ(focused(), sheet->findChild<QWidget *>("email")) << "typing starts in the address field";
        for (const QString &text : {email, password}) {
            QTest::keyClicks(focused(), text);
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        EXPECT_EQ(focused(), sheet->findChild<QWidget *>("submit"));
        if (focused() != sheet->findChild<QWidget *>("submit"))
            return nullptr;
        QTest::keyClick(focused(), Qt::Key_Space);
        EXPECT_TRUE(sheet->isLoading());
        return sheet;
    }

    // The sign-in sheet's request, answered at once; true once the sheet has closed on `userId`.
    bool signInAs(const QString &email, const QString &userId)
    {
        QPointer<AuthSheet> sheet = signIn(email, "secret");
        return sheet && testutil::waitUntil([&] { return sheet.isNull(); }) &&
               UserSession::shared().isLoggedIn() && UserSession::shared().userId() == userId;
    }

    testserver::TestServiceServer server;
    bool listening = false;
    // The accounts the service knows, by address: user id and name. A login whose address is in heldLogins
    // is held until the test releases it.
    struct Account
    {
        QString userId;
        QString name;
    };
    QHash<QString, Account> accounts{{"ada@example.com", {"4242", "Ada"}}, {"bea@example.com", {"5151", "Bea"}}};
    QStringList heldLogins;
    QHash<QString, QList<Exchange>> histories;
    std::unique_ptr<MainView> view;
    SidebarView *sidebar = nullptr;
};

// Runs the calling test again in a child process with `variable` set, unless this is that child; true in the
// parent, where the child's outcome has been checked.
inline bool runsInChild(const char *variable)
{
    if (!qEnvironmentVariableIsEmpty(variable))
        return false;
    QString output;
    EXPECT_TRUE(testutil::passesInChild({{variable, "1"}}, &output)) << output.toStdString();
    return true;
}
