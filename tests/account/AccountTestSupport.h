#pragma once

// A test service server, a client pointed at it and a user session kept in a temporary settings file:
// what the account page and the sign-in sheet talk to.

#include "fixtures/test_service_server/DefaultService.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "service/NetworkService.h"
#include "service/UserSession.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

class AccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        network = std::make_unique<NetworkService>(server.baseAddress());
        network->setUserIdProvider([this] { return session ? session->userId() : QString(); });
        session = std::make_unique<UserSession>(
            std::make_unique<QSettings>(settingsDir.path() + "/session.ini", QSettings::IniFormat), *network);
        ASSERT_TRUE(testutil::waitUntil([this] { return !session->userId().isEmpty(); }));
        server.clearRequests();
    }

    testutil::LogCapture log;  // keeps the session's lines out of the test output
    QTemporaryDir settingsDir;
    testserver::TestServiceServer server;
    std::unique_ptr<NetworkService> network;
    std::unique_ptr<UserSession> session;
};

// A usage file in `documents` whose all-time word total is `total`, as the recorder reads it at start.
inline void writeUsageTotal(const QString &documents, qint64 total)
{
    QDir().mkpath(documents + "/Parlivo");
    QFile usage(documents + "/Parlivo/usage.json");
    ASSERT_TRUE(usage.open(QIODevice::WriteOnly));
    usage.write(QStringLiteral(R"({"totalWordsAllTime": %1, "wordUsageByDate": {}})").arg(total).toUtf8());
}

template<class T = QWidget>
T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no child " << name;
    return found;
}

inline QString labelText(const QWidget *parent, const char *name)
{
    const QLabel *label = child<QLabel>(parent, name);
    return label ? label->text() : QString("<missing>");
}

// The visible widgets among `names` (children of `container`, found by object name) lie inside the
// container, are not squeezed below the height they need, and don't overlap one another.
inline void expectLaidOutCleanly(QWidget *container, const QStringList &names)
{
    if (container->layout())
        container->layout()->activate();
    QList<QPair<QString, QRect>> placed;
    for (const QString &name : names) {
        QWidget *w = container->findChild<QWidget *>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        if (!w->isVisibleTo(container))
            continue;
        const QRect r(w->mapTo(container, QPoint(0, 0)), w->size());
        EXPECT_TRUE(container->rect().contains(r)) << name.toStdString() << " outside";
        const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
        EXPECT_GE(w->height(), needed) << name.toStdString() << " squeezed";
        for (const auto &[other, otherRect] : placed)
            EXPECT_FALSE(r.intersects(otherRect)) << name.toStdString() << " overlaps " << other.toStdString();
        placed.append({name, r});
    }
}
