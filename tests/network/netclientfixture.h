#pragma once

#include "cameraglobals.h"
#include "cls_netmn_reactor.h"
#include "fakenetworkingprogram.h"
#include "mainwindowbase.h"
#include "network.h"
#include "recordingcommandrunner.h"
#include "tempworkdir.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

// The networking client against the fake networking program, on a clock
// the test moves: 2024-05-06 07:08:09.012345 local time at the start.
// Supervision ticks are driven by the test, not by the client's timer.
class NetClientFixture : public ::testing::Test {
protected:
    static inline std::atomic<qint64> nowMicros{0};

    static qint64 StartMicros()
    {
        return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 12)).toMSecsSinceEpoch() * 1000 + 345;
    }
    static void AdvanceMs(qint64 ms) { nowMicros += ms * 1000; }

    void SetUp() override
    {
        EnsureCoreApplication();
        nowMicros = StartMicros();
        if (!gNetReactor)
            gNetReactor = new CLS_NETMN_Reactor;
        gNetReactor->SetPortForTest(fake.port());
        gNetReactor->SetClockForTest([] { return nowMicros.load(); });
        gSupervisionTicks = 0;
    }
    void TearDown() override
    {
        client.reset();
        // A fresh link for every test: requests still pending from an
        // earlier test, stamped by the same test clock, would take the
        // answers meant for this one.
        delete gNetReactor;
        gNetReactor = nullptr;
        gMainWindowBase = nullptr;
    }

    // A client made over this configuration file.
    void MakeClient(const QByteArray& config)
    {
        work.write("cnt_net/config.json", config);
        client = std::make_unique<CLS_NETMN>();
    }
    // Networking on, the networking program "started" and the link
    // connected to the fake; link state -3 until a heartbeat is answered.
    void StartLink()
    {
        MakeClient(R"({"device_worknetfunc": true})");
        RestartService();
        ASSERT_TRUE(gNetReactor->IsConnected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.connectionsAccepted > 0; }, 5000));
    }
    // Then a heartbeat answered with both flags: link state 1.
    void BringLinkUp()
    {
        StartLink();
        SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
    }
    // The next heartbeat is answered with `answer`; waits for the state.
    void SetLinkAnswer(const QByteArray& answer, int expectedState)
    {
        fake.heartbeatAnswer = answer;
        client->SendHeartbeat();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->LinkState() == expectedState; }, 5000))
            << answer.constData() << " gave " << client->LinkState();
    }
    void RestartService()
    {
        client->RestartService();
        client->supervisionTimer->stop();
    }
    void Tick()
    {
        client->OnSupervisionTick();
        client->supervisionTimer->stop();
    }

    // Everything the client sent since the last call, in order, heartbeats
    // left out: a marker request through the same link shows that all
    // earlier ones have arrived.
    QList<FakeNetworkingProgram::Request> Sent()
    {
        SCFormData_NET marker;
        marker.path = QStringLiteral("/test/marker");
        gNetReactor->addSendQueue(marker);
        EXPECT_FALSE(marker.id.isEmpty()) << "the link is not connected";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.requests.isEmpty() && fake.requests.last().id == marker.id; },
                                    5000));
        QList<FakeNetworkingProgram::Request> sent;
        for (int i = seen_; i < fake.requests.size(); ++i) {
            const QString& path = fake.requests[i].path;
            if (path != QLatin1String("/inline/bymain/heartbeat") && path != marker.path)
                sent << fake.requests[i];
        }
        seen_ = fake.requests.size();
        return sent;
    }

    TempWorkDir work;
    RecordingCommandRunner runner;
    FakeNetworkingProgram fake;
    std::unique_ptr<CLS_NETMN> client;

private:
    int seen_ = 0;
};
