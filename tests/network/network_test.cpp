#include "network.h"
#include "recordingcommandrunner.h"
#include "tempworkdir.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

namespace {

class NetClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
    }
    TempWorkDir work;
    RecordingCommandRunner runner;
};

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
        QFile::remove(work.filePath("cnt_net/config.json"));
        if (c.file)
            work.write("cnt_net/config.json", c.file);
        CLS_NETMN client;
        EXPECT_EQ(client.NetFunctionOn(), c.net) << (c.file ? c.file : "(no file)");
        EXPECT_EQ(client.VideoOn(), c.video) << (c.file ? c.file : "(no file)");
    }
}

TEST_F(NetClientTest, WithNetworkingOffRestartStopsBothOutsideProgramsAndReportsOff)
{
    work.write("cnt_net/config.json", R"({"device_worknetfunc": false})");
    CLS_NETMN client;
    client.RestartService();
    EXPECT_EQ(runner.commands, QStringList({"killall -9 pynet_monitor", "killall -9 hls_avmn"}));
    EXPECT_FALSE(client.supervisionTimer->isActive());
    EXPECT_EQ(client.LinkState(), -1);
}

TEST_F(NetClientTest, ConfigValuesAreReadAgainOnEveryCall)
{
    work.write("cnt_net/config.json", R"({"serverport": "10432"})");
    EXPECT_EQ(ReadNetConfigValue("serverport").toString(), QStringLiteral("10432"));
    EXPECT_FALSE(ReadNetConfigValue("serveraddr").isValid());
    work.write("cnt_net/config.json", R"({"serverport": "9000"})");
    EXPECT_EQ(ReadNetConfigValue("serverport").toString(), QStringLiteral("9000"));
}

}  // namespace
