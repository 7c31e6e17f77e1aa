#include "netclientfixture.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using NetClientTest = NetClientFixture;

// Neither the text "true" nor the number 1 is converted to a switch, and a file that is not a JSON
// object leaves both off. The last two rows set one switch each, so mixed-up keys would show.
TEST_F(NetClientTest, OnlyJsonBooleansSwitchNetworkingAndVideoOn)
{
    const struct {
        const char* file;  // nullptr: no file at all
        bool net;
        bool video;
    } cases[] = {
        {nullptr, false, false},
        {"not json", false, false},
        {"[true, true]", false, false},
        {R"({"device_worknetfunc": "true", "device_workvideo": 1})", false, false},
        {R"({"device_worknetfunc": true, "device_workvideo": false})", true, false},
        {R"({"device_worknetfunc": false, "device_workvideo": true})", false, true},
    };
    for (const auto& c : cases) {
        // Removed before each row, so that the row without a file does not find the text of an
        // earlier one.
        QFile::remove(work.filePath("cnt_net/config.json"));
        if (c.file)
            work.write("cnt_net/config.json", c.file);
        // Made only once the file is in place, and anew for each row, so no flag carries over.
        CLS_NETMN client;
        EXPECT_EQ(client.NetFunctionOn(), c.net) << (c.file ? c.file : "(no file)");
        EXPECT_EQ(client.VideoOn(), c.video) << (c.file ? c.file : "(no file)");
    }
}

// The second write changes 10432 to 9000 within one process, so a value cached by the first call
// would fail here. A key that is absent gives an invalid value rather than an empty text.
TEST_F(NetClientTest, ConfigValuesAreReadAgainOnEveryCall)
{
    work.write("cnt_net/config.json", R"({"serverport": "10432"})");
    EXPECT_EQ(ReadNetConfigValue("serverport").toString(), QStringLiteral("10432"));
    EXPECT_FALSE(ReadNetConfigValue("serveraddr").isValid());
    work.write("cnt_net/config.json", R"({"serverport": "9000"})");
    EXPECT_EQ(ReadNetConfigValue("serverport").toString(), QStringLiteral("9000"));
}

TEST_F(NetClientTest, WithNetworkingOnOnlyTheNetworkingProgramIsStartedDetachedFromTheWorkingFolder)
{
    // Without a screen (no GUI application here) no video memory is made:
    // this test touches no IPC object of the machine.
    MakeClient(R"({"device_worknetfunc": true, "device_workvideo": true})");
    client->RestartService();
    EXPECT_TRUE(client->videoMemory.isEmpty());
    // The video service is only ever stopped.
    EXPECT_EQ(runner.commands, QStringList({"killall -9 pynet_monitor", "killall -9 hls_avmn",
                                            "./cnt_net/pynet_monitor " + QDir::currentPath() + "/cnt_net/config.json &"}));
    EXPECT_EQ(runner.detachedDirectories, QStringList({QDir::currentPath()}));
    EXPECT_TRUE(client->supervisionTimer->isActive());
    EXPECT_EQ(client->supervisionTimer->interval(), 1000);
    EXPECT_TRUE(gNetReactor->IsConnected());
    EXPECT_EQ(client->LinkState(), -3);  // connected, no heartbeat answered yet
}

TEST_F(NetClientTest, TheNetworkingProgramOfTheWorkingFolderRunsWithItsConfiguration)
{
    // A stand-in that notes where it runs and whether its configuration
    // file is there.
    work.write("cnt_net/pynet_monitor", "#!/bin/sh\n"
                                        "{ pwd -P; echo \"$1\"; [ -f \"$1\" ] && echo found; } > started.tmp\n"
                                        "mv started.tmp started.txt\n");
    QFile::setPermissions(work.filePath("cnt_net/pynet_monitor"), QFile::ReadOwner | QFile::ExeOwner);
    runner.startForReal << "./cnt_net/pynet_monitor";
    MakeClient(R"({"device_worknetfunc": true})");
    RestartService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(work.filePath("started.txt")); }, 5000))
        << "the program of the working folder was not started";
    const QString here = QDir(work.path()).canonicalPath();
    EXPECT_EQ(QString::fromUtf8(work.read("started.txt")), here + "\n" + here + "/cnt_net/config.json\nfound\n");
}

TEST_F(NetClientTest, SwitchingNetworkingOffStopsBothProgramsTheSupervisionAndTheLink)
{
    BringLinkUp();
    // Bringing the link up records commands of its own; what follows must be the stop alone.
    runner.commands.clear();
    client->SetWorkFlags(false, false);
    client->RestartService();
    EXPECT_EQ(runner.commands, QStringList({"killall -9 pynet_monitor", "killall -9 hls_avmn"}));
    EXPECT_FALSE(client->supervisionTimer->isActive());
    EXPECT_FALSE(gNetReactor->IsConnected());
    // Networking off has its own state, distinct from the -2 of a link that is wanted but down.
    EXPECT_EQ(client->LinkState(), -1);
}

// Compares the raw text, so key order, four-space indentation and the final newline count as well
// as the values.
TEST_F(NetClientTest, HeartbeatBodyIsByteExact)
{
    StartLink();
    MainWindowBase mainWindow;
    mainWindow.displayState = 2;  // the NG alarm shown wins over stopped
    mainWindow.runState = 3;
    gMainWindowBase = &mainWindow;
    const int cameras = gCameraCount;
    gCameraCount = 3;
    client->SetWorkFlags(true, true);
    client->SendHeartbeat();
    // Put back before the first assertion that can leave the test, so a failure does not leak the
    // count of 3 into other tests. It also requires the body to be built during SendHeartbeat, not
    // later.
    gCameraCount = cameras;
    ASSERT_TRUE(fake.WaitForRequests(1));
    const FakeNetworkingProgram::Request& heartbeat = fake.requests.last();
    EXPECT_EQ(heartbeat.path, QStringLiteral("/inline/bymain/heartbeat"));
    EXPECT_EQ(QString::fromUtf8(heartbeat.body), QStringLiteral("{\n"
                                                                "    \"cameracount\": 3,\n"
                                                                "    \"deviceBaseinfo\": \"cpu：10%，memory：10%，disk：10%\",\n"
                                                                "    \"deviceState\": \"检测完毕NG\",\n"
                                                                "    \"isPutVideo\": true\n"
                                                                "}\n"));
}

// Display states 1, 2 and 3 decide alone: 3 with run state 1 gives the area text, not the running
// one. With 0 or 4 the run state decides, and a run state outside 1 to 3 gives UNKNOW.
TEST(DeviceStateText, DisplayStateFirstThenRunState)
{
    const struct {
        int display;
        int run;
        const char* text;
    } cases[] = {
        {2, 1, "检测完毕NG"}, {3, 1, "设置区域中"}, {1, 3, "检测完毕OK"}, {0, 2, "模板训练中"},
        {0, 1, "运行中"},     {4, 3, "停止检测"},   {0, 0, "UNKNOW"},     {0, 4, "UNKNOW"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceStateText(c.display, c.run), QString::fromUtf8(c.text)) << c.display << "/" << c.run;
}

TEST_F(NetClientTest, FreshTicksSendAHeartbeatEveryThirdTickAndRestartEveryNineHundredth)
{
    StartLink();
    runner.commands.clear();
    for (int i = 0; i < 7; ++i)
        Tick();  // ticks 0 .. 6: heartbeats at 0, 3 and 6
    Sent();
    EXPECT_EQ(fake.On("/inline/bymain/heartbeat").size(), 3);
    EXPECT_EQ(gSupervisionTicks, 7u);
    EXPECT_TRUE(runner.commands.isEmpty());

    // Jumps close to the restart instead of ticking 900 times. The tick that raises the count from
    // 898 to 899 must do nothing; the one that reaches 900 restarts.
    gSupervisionTicks = 898;
    Tick();
    EXPECT_TRUE(runner.commands.isEmpty());
    Tick();  // the 900th
    EXPECT_EQ(runner.commands.value(0), QStringLiteral("killall -9 pynet_monitor"));
    // The two killall commands and one start of the networking program.
    EXPECT_EQ(runner.commands.size(), 3);
    EXPECT_EQ(gSupervisionTicks, 900u);  // counting goes on
    EXPECT_TRUE(gNetReactor->IsConnected());
}

TEST_F(NetClientTest, HeartbeatAnswersDriveTheLinkStateAndWhetherReportsAreSent)
{
    StartLink();
    ASSERT_EQ(client->LinkState(), -3);
    // Each answer gives another state than the one before, so that waiting
    // for the state shows that the answer has been handled.
    const struct {
        // State 1 needs both flags as JSON true inside "result"; extra keys and key order do not
        // matter. A true server flag without a true registration gives -4, and anything else gives
        // -3, even with registration true.
        const char* answer;
        int state;
    } cases[] = {
        {R"({"result": {"cntserver": true, "register": true}})", 1},
        {R"({"result": {"cntserver": true, "register": false}})", -4},
        {R"({"result": {}})", -3},
        {R"({"result": {"register": true, "cntserver": true}})", 1},
        {R"({"result": {"cntserver": "true", "register": true}})", -3},
        {R"({"result": {"cntserver": true, "register": true, "more": 1}})", 1},
        {R"({"result": {"cntserver": true}})", -4},
        {"not json", -3},
        {R"({"result": {"cntserver": true, "register": true}})", 1},
        {R"({"cntserver": true, "register": true})", -3},
        {R"({"result": {"cntserver": true, "register": true}})", 1},
        {R"({"result": {"cntserver": false, "register": true}})", -3},
    };
    for (const auto& c : cases) {
        SetLinkAnswer(c.answer, c.state);
        // Both reports are attempted in every state. A row in state 1 that follows rows at -3 or
        // -4 still expects exactly two paths, so reports refused earlier must be dropped, not
        // queued for later.
        client->SendRecordOperate(QJsonObject{{"remarks", c.answer}});
        client->SendDetectOnceInfo(true);
        QStringList paths;
        for (const auto& request : Sent())
            paths << request.path;
        const QStringList reported = {"/inline/bymain/recordoperate", "/inline/bymain/detectonceinfo"};
        EXPECT_EQ(paths, c.state == 1 ? reported : QStringList()) << c.answer;
    }
}

class WrongLengthTest : public NetClientFixture {
protected:
    // After `wrong` from the networking program, and `laterMs` later, every
    // heartbeat answer still reaches the link state (each gives another
    // state than the one before).
    void ExpectLaterAnswersHeard(const QByteArray& wrong, qint64 laterMs)
    {
        fake.SendRaw(wrong);
        // Written before the next heartbeat goes out: a marker through the
        // link shows the fake has taken it.
        Sent();
        AdvanceMs(laterMs);
        SetLinkAnswer(R"({"result": {"cntserver": false, "register": true}})", -3);
        SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
        SetLinkAnswer(R"({"result": {"cntserver": true, "register": false}})", -4);
    }
};

TEST_F(WrongLengthTest, ALengthBeyondTheBufferBoundDropsItsMessageAtOnce)
{
    BringLinkUp();
    ExpectLaterAnswersHeard("HTTP/1.1 200 OK\r\nUser-Agent: inline#x\r\nContent-Length: 99999999999\r\n\r\n"
                            + FakeNetworkingProgram::kLinkUp,
                            0);
}

TEST_F(WrongLengthTest, ABodyThatNeverComesIsDroppedBeforeTheNextRead)
{
    BringLinkUp();
    ExpectLaterAnswersHeard("HTTP/1.1 200 OK\r\nUser-Agent: inline#x\r\nContent-Length: 300\r\n\r\n{\"result\": ",
                            1000);
}

TEST_F(WrongLengthTest, AnswersAnnouncedOneByteTooLargeAreTakenAsTheyCome)
{
    StartLink();
    fake.heartbeatLengthError = 1;
    SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
    ExpectLaterAnswersHeard(QByteArray(), 0);
}

TEST_F(NetClientTest, ASilentNetworkingProgramIsReconnectedWithoutARestart)
{
    BringLinkUp();
    fake.answerHeartbeats = false;
    runner.commands.clear();
    // Long enough without an answer for the link to count as stale, although nobody closed the
    // connection.
    AdvanceMs(8000);
    EXPECT_EQ(client->LinkState(), -2);
    Sent();
    // Counted before the tick, because the heartbeats sent while bringing the link up are included
    // too.
    const int heartbeats = fake.On("/inline/bymain/heartbeat").size();
    Tick();
    EXPECT_TRUE(gNetReactor->IsConnected());
    Sent();
    // The first connection came from bringing the link up, the second from the single tick.
    EXPECT_EQ(fake.connectionsAccepted, 2);
    EXPECT_TRUE(runner.commands.isEmpty());
    // A heartbeat went out on the new connection; the server flag waits for
    // its answer.
    EXPECT_EQ(fake.On("/inline/bymain/heartbeat").size(), heartbeats + 1);
    EXPECT_EQ(client->LinkState(), -3);
}

TEST_F(NetClientTest, ARefusingNetworkingProgramIsRestartedOnceTheLinkIsStale)
{
    BringLinkUp();
    fake.StopListening();
    fake.DropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gNetReactor->IsConnected(); }, 5000));
    runner.commands.clear();
    const QStringList restart = {"killall -9 pynet_monitor", "killall -9 hls_avmn",
                                 "./cnt_net/pynet_monitor " + QDir::currentPath() + "/cnt_net/config.json &"};

    Tick();  // still fresh: only a reconnection is tried
    EXPECT_TRUE(runner.commands.isEmpty());
    EXPECT_EQ(client->LinkState(), -2);
    AdvanceMs(8000);
    Tick();
    EXPECT_EQ(runner.commands, restart);
    // The restart counts as a sign of life: the next restart comes when
    // that has gone stale too.
    runner.commands.clear();
    AdvanceMs(7000);
    Tick();
    EXPECT_TRUE(runner.commands.isEmpty());
    AdvanceMs(1000);
    Tick();
    EXPECT_EQ(runner.commands, restart);
    EXPECT_EQ(client->LinkState(), -2);
}

// A monitoring server's clock service: answers each request with the
// chosen status and body (or with `raw` as it is), not at all, or by
// closing the connection.
class FakeTimeServer {
public:
    FakeTimeServer()
    {
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* connection = server.nextPendingConnection())
                QObject::connect(connection, &QTcpSocket::readyRead, connection, [this, connection] {
                    received += connection->readAll();
                    if (!received.endsWith("\r\n\r\n") || silent)
                        return;
                    if (!hangUp)
                        connection->write(!raw.isEmpty() ? raw
                                                         : "HTTP/1.1 " + status
                                                               + "\r\nContent-Type: application/json\r\nContent-Length: "
                                                               + QByteArray::number(body.size())
                                                               + "\r\nConnection: close\r\n\r\n" + body);
                    connection->disconnectFromHost();
                });
        });
    }
    int Requests() const { return received.count("GET /qeltrov38/api/time HTTP/1.1\r\n"); }

    QTcpServer server;
    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray raw;
    bool silent = false;
    bool hangUp = false;
    QByteArray received;
};

TEST_F(NetClientTest, TheClockIsSetOnlyFromAPlausibleTimeAnswerAskedForOnce)
{
    const qint64 ms = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123)).toMSecsSinceEpoch();
    const QByteArray time = QByteArray::number(ms) + ".7";
    const QByteArray answer = R"({"result": {"time": )" + time + "}}";
    const QStringList set = {"date -s 20240506 07:08:09", "hwclock --systohc"};
    const struct {
        const char* what;
        QByteArray status;
        QByteArray body;
        bool silent;
        QStringList commands;
        QByteArray raw = QByteArray();
        bool hangUp = false;
    } cases[] = {
        {"a number", "200 OK", answer, false, set},
        {"a text of digits", "200 OK", R"({"result": {"time": ")" + QByteArray::number(ms) + "\"}}", false, {}},
        {"no result", "200 OK", R"({"time": )" + time + "}", false, {}},
        {"no time", "200 OK", R"({"result": {}})", false, {}},
        {"an empty answer", "200 OK", "", false, {}},
        {"too late", "200 OK", answer, true, {}},
        {"an error", "500 Internal Server Error", answer, false, {}},
        {"the epoch", "200 OK", R"({"result": {"time": 0}})", false, {}},
        {"before 2020", "200 OK", R"({"result": {"time": 1500000000000}})", false, {}},
        {"far future", "200 OK", R"({"result": {"time": 1e17}})", false, {}},
        {"negative", "200 OK", R"({"result": {"time": -5}})", false, {}},
        {"closed without an answer", "", "", false, {}, {}, true},
        {"no length: the body ends with the connection", "", "", false, set,
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + answer},
        {"in chunks", "", "", false, set,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" + answer.left(5) + "\r\n"
             + QByteArray::number(answer.size() - 5, 16) + "\r\n" + answer.mid(5) + "\r\n0\r\n\r\n"},
        {"a body shorter than its length", "", "", false, {},
         "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + answer},
    };
    for (const auto& c : cases) {
        FakeTimeServer timeServer;
        timeServer.status = c.status;
        timeServer.body = c.body;
        timeServer.silent = c.silent;
        timeServer.raw = c.raw;
        timeServer.hangUp = c.hangUp;
        runner.commands.clear();
        MakeClient(R"({"device_worknetfunc": true, "serveraddr": "127.0.0.1", "serverport": ")"
                   + QByteArray::number(timeServer.server.serverPort()) + "\"}");
        EXPECT_TRUE(timeServer.received.startsWith("GET /qeltrov38/api/time HTTP/1.1\r\n")) << c.what;
        // "There is no retry": a server that hangs up is not asked again.
        QTest::qWait(20);
        EXPECT_EQ(timeServer.Requests(), 1) << c.what;
        EXPECT_EQ(runner.commands, c.commands) << c.what;
    }
}

TEST_F(NetClientTest, TheTimeServerIsNotAskedWithoutAUsablePortOrWithNetworkingOff)
{
    FakeTimeServer timeServer;
    // An acceptable time, 07:08:09 UTC on 6 May 2024: if the server were asked, the clock would be
    // set and the test would notice.
    timeServer.body = R"({"result": {"time": 1714979289123}})";
    const QByteArray port = QByteArray::number(timeServer.server.serverPort());
    // In order: a port with a trailing letter, one above 65535, one given as a number instead of
    // text, an address containing path and query characters, and a usable address and port with
    // networking off.
    const QByteArray configs[] = {
        R"({"device_worknetfunc": true, "serveraddr": "127.0.0.1", "serverport": ")" + port + "x\"}",
        R"({"device_worknetfunc": true, "serveraddr": "127.0.0.1", "serverport": "70000"})",
        R"({"device_worknetfunc": true, "serveraddr": "127.0.0.1", "serverport": )" + port + "}",
        R"({"device_worknetfunc": true, "serveraddr": "127.0.0.1/x?", "serverport": ")" + port + "\"}",
        R"({"device_worknetfunc": false, "serveraddr": "127.0.0.1", "serverport": ")" + port + "\"}",
    };
    for (const QByteArray& config : configs) {
        MakeClient(config);
        // Runs the event loop for a moment, since the fake server could not record a late request
        // without it.
        QTest::qWait(50);
        EXPECT_TRUE(timeServer.received.isEmpty()) << config.constData();
        EXPECT_TRUE(runner.commands.filter("date").isEmpty()) << config.constData();
    }
    // Switched on later, as from the network dialog: started, not synced.
    client->SetWorkFlags(true, false);
    // The client still has the last configuration, whose address and port are usable, so only the
    // moment of switching on keeps it from asking.
    RestartService();
    QTest::qWait(50);
    EXPECT_TRUE(timeServer.received.isEmpty());
    // The restart records commands of its own, so the list is searched for the clock command
    // instead of being expected empty.
    EXPECT_TRUE(runner.commands.filter("date").isEmpty());
}

}  // namespace
