#pragma once

// Helpers shared by the service tests: a completion that records what it was called with, and a fixture
// with a test service server and a client pointed at it.

#include "fixtures/test_service_server/DefaultService.h"
#include "fixtures/test_service_server/TestServiceServer.h"
#include "service/NetworkService.h"
#include "support/TestUtil.h"

#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

template<class T>
struct Outcome
{
    std::optional<parlivo::Result<T>> result;
    int calls = 0;
    QThread *thread = nullptr;

    NetworkService::Completion<T> completion()
    {
        return [this](parlivo::Result<T> r) {
            ++calls;
            thread = QThread::currentThread();
            result.emplace(std::move(r));
        };
    }
    bool wait(int timeoutMs = 5000) { return testutil::waitUntil([this] { return calls > 0; }, timeoutMs); }
    bool ok() const { return result && result->ok(); }
    const T &value() const { return result->value(); }
    QString errorText() const
    {
        return result && !result->ok() ? result->error().localizedDescription() : QString("<no error>");
    }
};

// A port on 127.0.0.1 where nothing listens.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        service = std::make_unique<NetworkService>(server.baseAddress());
    }

    testserver::TestServiceServer server;
    std::unique_ptr<NetworkService> service;
};
