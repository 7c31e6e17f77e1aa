// The network-card manager: the card list from the card files, the card
// record's JSON form and the files written back, the link and traffic
// polls, the wireless scan.
#include "netcardfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

using NetworkManagerTest = NetCardFixture;

// Keeps the order of the array and any repeats, so one comparison with a string list checks which
// cards are there, their order and that none comes twice.
QStringList CardNames(const QJsonArray& cards)
{
    QStringList names;
    for (const QJsonValue& card : cards)
        names << card.toObject().value("name").toString();
    return names;
}

TEST_F(NetworkManagerTest, CardsAreTheWiredThenTheWirelessCardsTheKernelListsEachOnce)
{
    // The wired file holds one entry for each reason to drop a card: lo is the loopback, the
    // second eth0 is a repeat with another address, and eth9 has no traffic counter below.
    WriteWired(CardFile({WiredCard("lo", "127.0.0.1"), WiredCard("eth1", "192.168.1.21"),
                         WiredCard("eth0", "192.168.1.20"), WiredCard("eth0", "10.0.0.99"),
                         WiredCard("eth9", "192.168.9.9")}));
    WriteWifi(CardFile({R"({"name": "wlan0", "iswifi": true, "hotname": "Hall 2"})",
                        R"({"name": "eth1", "iswifi": true, "address": "172.16.0.1"})",
                        R"({"name": "wlan9", "iswifi": true})", R"({"name": "lo", "iswifi": true})"}));
    // The counters stand for the kernel's list of cards. They and both card files have to be
    // written before Instance(), because the manager it returns has already loaded its cards.
    WriteCounters({{"lo", 100}, {"eth0", 200}, {"eth1", 300}, {"wlan0", 400}});

    NetworkManager* manager = NetworkManager::Instance();

    // File order; the second eth0 and the vanished eth9 are dropped, and a
    // card in both files is the wired file's.
    EXPECT_EQ(CardNames(manager->cards), QStringList({"eth1", "eth0", "wlan0"}));
    // Entries that were dropped from the files set this warning. The reverse case does not: in the
    // test with the unreadable wireless file the kernel lists a card that the list lacks, and the
    // message stays empty.
    EXPECT_EQ(manager->message, "Warning: Number of nics Changed");
    const QMap<QString, stu_netinfo> cards = manager->CardInfoMap();
    // CardInfoMap() is a QMap, so its keys come sorted by name, while the cards array above keeps
    // the file order with eth1 first.
    EXPECT_EQ(cards.keys(), QStringList({"eth0", "eth1", "wlan0"}));
    // The first eth0 entry wins; the repeat would have given 10.0.0.99.
    EXPECT_EQ(cards["eth0"].address, "192.168.1.20");
    EXPECT_EQ(cards["eth1"].address, "192.168.1.21");
    EXPECT_FALSE(cards["eth1"].iswifi);
    EXPECT_TRUE(cards["wlan0"].iswifi);
    EXPECT_EQ(cards["wlan0"].hotname, "Hall 2");
    // The wired file was there: no script.
    EXPECT_EQ(runner.Count("python3"), 0);
}

TEST_F(NetworkManagerTest, WithoutAUsableWiredCardTheReportIsDeletedAndTheWirelessFileIsNotRead)
{
    // Four ways to have no wired card although the file exists: text that does not parse, an
    // object where the array belongs, a different key, and an empty file.
    const char* wiredFiles[] = {
        "not json",
        R"({"netcard_info": {"name": "eth0"}})",
        R"({"cards": []})",
        "",
    };
    // wlan0 would be usable, as the counters list it too. The empty card list below therefore
    // shows that the wireless file is not used once the wired one has failed.
    WriteWifi(CardFile({R"({"name": "wlan0", "iswifi": true})"}));
    WriteCounters({{"lo", 1}, {"eth0", 2}, {"wlan0", 3}});
    for (const char* wired : wiredFiles) {
        SCOPED_TRACE(wired);
        WriteWired(wired);
        work.write("etc/network/pyreport.txt", "report");
        // Starts each text with a new manager, so that the cards and the message come from this
        // text and not from the round before.
        NetworkManager::DestroyForTest();
        NetworkManager* manager = NetworkManager::Instance();
        // Instance() has loaded once already; Reload() runs the same load again, and its return
        // value tells that no card was found.
        EXPECT_FALSE(manager->Reload(false));
        EXPECT_TRUE(manager->cards.isEmpty());
        EXPECT_EQ(manager->message, "无法找到网卡信息 请联系开发人员!!");
        EXPECT_FALSE(QFile::exists(paths.reportFile));
    }
    // Only cards the kernel does not list, the loopback among them.
    WriteWired(CardFile({WiredCard("lo", "127.0.0.1"), WiredCard("eth7", "192.168.1.7")}));
    // The rounds above deleted the report, so it has to be there again for its deletion to mean
    // something.
    work.write("etc/network/pyreport.txt", "report");
    EXPECT_FALSE(NetworkManager::Instance()->Reload(false));
    EXPECT_TRUE(NetworkManager::Instance()->cards.isEmpty());
    EXPECT_FALSE(QFile::exists(paths.reportFile));
}

TEST_F(NetworkManagerTest, AnUnreadableWirelessFileLeavesTheWiredCards)
{
    WriteWired(CardFile({WiredCard("eth0", "192.168.1.20")}));
    // The two literals join into one text in which the outer object is never closed, so the parse
    // fails as a whole and wlan0 is not read, although its own entry is complete.
    WriteWifi(R"({"netcard_info": [{"name": "wlan0", "iswifi": true}])" "garbage");
    WriteCounters({{"eth0", 2}, {"wlan0", 3}});
    work.write("etc/network/pyreport.txt", "report");
    NetworkManager* manager = NetworkManager::Instance();
    // A wireless file that cannot be read is no failure: Reload() still returns true and no
    // message is set.
    EXPECT_TRUE(manager->Reload(false));
    EXPECT_EQ(CardNames(manager->cards), QStringList({"eth0"}));
    EXPECT_TRUE(manager->message.isEmpty());
    // The script's report is only ever deleted when no card is usable.
    EXPECT_TRUE(QFile::exists(paths.reportFile));
}

TEST_F(NetworkManagerTest, AMissingWiredFileRunsTheScriptOnceInTheWorkingFolder)
{
    WriteCounters({{"eth0", 2}});
    // Plays the Python script: the runner only records commands, so this callback writes the card
    // file the real script would leave.
    runner.onScript = [this] { WriteWired(CardFile({WiredCard("eth0", "192.168.1.20")})); };
    NetworkManager* manager = NetworkManager::Instance();
    // Compares the whole list of recorded python3 commands, so it checks the arguments and the
    // single run at once. The script path is relative, which is why the working folder matters.
    EXPECT_EQ(runner.Commands("python3"), QList<QStringList>({{"python3", "./cnt_net/talmv20_upnetcard.py"}}));
    EXPECT_EQ(CardNames(manager->cards), QStringList({"eth0"}));

    // The file there and no force: the script does not run again; with force
    // it does, every time.
    EXPECT_TRUE(manager->Reload(false));
    EXPECT_EQ(runner.Count("python3"), 1);
    EXPECT_TRUE(manager->Reload(true));
    EXPECT_EQ(runner.Count("python3"), 2);
}

TEST_F(NetworkManagerTest, AScriptThatLeavesNoWiredFileKeepsTheLastCardList)
{
    WriteWired(CardFile({WiredCard("eth0", "192.168.1.20")}));
    WriteCounters({{"eth0", 2}});
    NetworkManager* manager = NetworkManager::Instance();
    // Without a loaded card the last check of this test would prove nothing, so the test stops
    // here if the list is wrong.
    ASSERT_EQ(CardNames(manager->cards), QStringList({"eth0"}));

    // The first load found the file and ran no script. With the file gone the next load has to run
    // it, and as no onScript is set here, the run leaves nothing behind.
    QFile::remove(paths.wiredFile);
    EXPECT_FALSE(manager->Reload(false));
    EXPECT_EQ(runner.Count("python3"), 1);
    EXPECT_EQ(manager->message, "无法找到网卡信息 请联系开发人员!!");
    // The load fails before the list is replaced, so the card read earlier is still offered even
    // though Reload() returned false and the message is set.
    EXPECT_EQ(CardNames(manager->cards), QStringList({"eth0"}));
}

TEST_F(NetworkManagerTest, OnlyKeysOfTheirOwnTypeAreReadAndWiredCardsHaveNoWirelessKeys)
{
    // Each row gives the JSON of a card and the values expected after reading it. A value of
    // another type counts as absent: the text "true" leaves isdhcp false, the number 1 leaves use
    // at its default true, and the number 7 leaves hotname empty.
    const struct {
        const char* object;
        bool isdhcp;
        bool use;
        const char* hotname;
        const char* passwd;
    } cases[] = {
        {R"({"name": "eth0", "isdhcp": "true"})", false, true, "", ""},
        {R"({"name": "eth0", "isdhcp": true})", true, true, "", ""},
        {R"({"name": "wlan0", "iswifi": true, "use": 1, "hotname": 7, "passwd": "pw"})", false, true, "", "pw"},
        {R"({"name": "wlan0", "iswifi": true, "use": false, "hotname": "Hall"})", false, false, "Hall", ""},
        // A wired card carrying the wireless keys: ignored.
        {R"({"name": "eth0", "iswifi": false, "use": false, "hotname": "Hall", "passwd": "pw"})", false, true, "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const stu_netinfo card = NetInfoFromJson(QJsonDocument::fromJson(c.object).object());
        EXPECT_EQ(card.isdhcp, c.isdhcp);
        EXPECT_EQ(card.use, c.use);
        EXPECT_EQ(card.hotname, c.hotname);
        EXPECT_EQ(card.passwd, c.passwd);
        const QJsonObject back = NetInfoToJson(card);
        // A card has ten keys in its JSON form; a wireless one adds hotname, passwd and use, which
        // makes thirteen.
        EXPECT_EQ(back.size(), card.iswifi ? 13 : 10);
        EXPECT_EQ(back.contains("passwd"), card.iswifi);
        EXPECT_FALSE(back.contains("describe_netplan"));
    }
}

TEST_F(NetworkManagerTest, TheNetplanNoteJoinsTheDescriptionAndIsWrittenBackAsIt)
{
    // The note is put in parentheses straight after the description: "eth0 port" and "static"
    // become "eth0 port(static)".
    const stu_netinfo card = NetInfoFromJson(
        QJsonDocument::fromJson(R"({"name": "eth0", "describe": "eth0 port", "describe_netplan": "static"})")
            .object());
    EXPECT_EQ(card.describe, "eth0 port(static)");
    const QJsonObject back = NetInfoToJson(card);
    EXPECT_EQ(back.value("describe").toString(), "eth0 port(static)");
    // As the note is now part of describe, writing its own key as well would append it a second
    // time on the next read.
    EXPECT_FALSE(back.contains("describe_netplan"));
}

TEST_F(NetworkManagerTest, CardFilesAreWrittenInKeyOrderWithTheCardsByName)
{
    stu_netinfo eth1;
    eth1.name = "eth1";
    eth1.address = "192.168.1.21";
    eth1.netmask = "255.255.255.0";
    eth1.gateway = "192.168.1.1";
    eth1.mac = "00:11:22:33:44:66";
    eth1.dns = "8.8.8.8";
    eth1.describe = "网口 \"B\"";
    eth1.status = "up";
    // Copies eth1, so both cards share address, netmask, gateway, mac, dns and status, and the
    // expected text differs only in name, describe and isdhcp.
    stu_netinfo eth0 = eth1;
    eth0.name = "eth0";
    eth0.isdhcp = true;
    eth0.describe = "port";
    eth0.use = false;  // not a wireless card: never written
    // The cards go in as eth1, eth0 and must come out by name. The comparison is of the exact
    // text: four-space indent, a newline at the end, Chinese characters written as they are and
    // inner quotes escaped.
    EXPECT_EQ(QString::fromUtf8(NetcardFileText({eth1, eth0})), QString::fromUtf8(R"({
    "netcard_info": [
        {
            "address": "192.168.1.21",
            "describe": "port",
            "dns": "8.8.8.8",
            "gateway": "192.168.1.1",
            "isdhcp": true,
            "iswifi": false,
            "mac": "00:11:22:33:44:66",
            "name": "eth0",
            "netmask": "255.255.255.0",
            "status": "up"
        },
        {
            "address": "192.168.1.21",
            "describe": "网口 \"B\"",
            "dns": "8.8.8.8",
            "gateway": "192.168.1.1",
            "isdhcp": false,
            "iswifi": false,
            "mac": "00:11:22:33:44:66",
            "name": "eth1",
            "netmask": "255.255.255.0",
            "status": "up"
        }
    ]
}
)"));

    stu_netinfo wlan0;
    wlan0.name = "wlan0";
    wlan0.iswifi = true;
    wlan0.use = false;
    wlan0.hotname = "Hall 2";
    wlan0.passwd = "s3cret";
    // For a wireless card the three extra keys fall into their alphabetical places, and empty
    // fields are written as empty strings instead of being left out.
    EXPECT_EQ(QString::fromUtf8(NetcardFileText({wlan0})), QString::fromUtf8(R"({
    "netcard_info": [
        {
            "address": "",
            "describe": "",
            "dns": "",
            "gateway": "",
            "hotname": "Hall 2",
            "isdhcp": false,
            "iswifi": true,
            "mac": "",
            "name": "wlan0",
            "netmask": "",
            "passwd": "s3cret",
            "status": "",
            "use": false
        }
    ]
}
)"));
    // An empty list is written too, and reads back as one.
    const QJsonDocument empty = QJsonDocument::fromJson(NetcardFileText({}));
    // Checked apart from the emptiness, because toArray() on a missing key would give an empty
    // array too.
    EXPECT_TRUE(empty.object().value("netcard_info").isArray());
    EXPECT_TRUE(empty.object().value("netcard_info").toArray().isEmpty());
}

TEST_F(NetworkManagerTest, TheWirelessFileIsOnlyEverReadableByItsOwner)
{
    // With no umask to narrow it, a file created any wider would show.
    const mode_t previousMask = ::umask(0);
    // Filled by the hook at the moment a file has been created. Mode 0600 together with size 0
    // shows that the rights were narrow before the pass phrase was written, not narrowed
    // afterwards.
    QList<int> modesAtCreation;
    QList<qint64> sizesAtCreation;
    SetWholeFileCreatedHookForTest([&](const QString& path) {
        modesAtCreation << Mode(path);
        sizesAtCreation << QFileInfo(path).size();
    });
    stu_netinfo wlan0;
    wlan0.name = "wlan0";
    wlan0.iswifi = true;
    wlan0.passwd = "s3cret";

    // A new file, and one that was left readable by everyone.
    EXPECT_TRUE(WriteNetcardFile(paths.wifiFile, {wlan0}, true));
    // The last argument true asks for a file that only its owner can read.
    EXPECT_EQ(Mode(paths.wifiFile), 0600);
    ::chmod(QFile::encodeName(paths.wifiFile).constData(), 0644);
    EXPECT_TRUE(WriteNetcardFile(paths.wifiFile, {wlan0}, true));
    // The 0644 set just above must not carry over. The second entry recorded by the hook shows
    // that the rewrite also began with an empty 0600 file.
    EXPECT_EQ(Mode(paths.wifiFile), 0600);
    EXPECT_EQ(modesAtCreation, QList<int>({0600, 0600}));
    EXPECT_EQ(sizesAtCreation, QList<qint64>({0, 0}));
    EXPECT_EQ(Wifi(), NetcardFileText({wlan0}));

    // The wired file keeps the mode it had; a new one is readable by all.
    WriteWired("old");
    ::chmod(QFile::encodeName(paths.wiredFile).constData(), 0640);
    EXPECT_TRUE(WriteNetcardFile(paths.wiredFile, {}, false));
    // With false as the last argument the mode of the existing file is kept, here 0640, which
    // differs from the 0644 a new file gets and so tells the two cases apart.
    EXPECT_EQ(Mode(paths.wiredFile), 0640);
    QFile::remove(paths.wiredFile);
    EXPECT_TRUE(WriteNetcardFile(paths.wiredFile, {}, false));
    // The umask is still 0 here, so 0644 is the mode the writer asks for and not the result of
    // masking.
    EXPECT_EQ(Mode(paths.wiredFile), 0644);
    ::umask(previousMask);

    // Nowhere to write: nothing written, nothing left behind.
    EXPECT_FALSE(WriteNetcardFile(work.filePath("missing/wifi.txt"), {wlan0}, true));
    EXPECT_FALSE(QFile::exists(work.filePath("missing")));
    // Lists the folder of both card files after all the writes above: a leftover helper file with
    // a visible name would appear as a third entry.
    EXPECT_EQ(QDir(work.filePath("etc/netplan")).entryList(QDir::Files),
              QStringList({"netplan_prejson.txt", "wifi_prejson.txt"}));
}

TEST_F(NetworkManagerTest, RateTexts)
{
    // The unit changes at powers of 1024 and is chosen before rounding: 1048575 is still below
    // 1048576, so it is shown in kb, where 1023.999 rounds to 1024.00.
    const struct {
        float bytesPerSecond;
        const char* text;
    } cases[] = {
        {0, "0.00b/s"},       {512, "512.00b/s"},      {1023, "1023.00b/s"},      {1024, "1.00kb/s"},
        {1536, "1.50kb/s"},   {1048575, "1024.00kb/s"}, {1048576, "1.00mb/s"},   {3145728, "3.00mb/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateText(c.bytesPerSecond), c.text) << c.bytesPerSecond;
}

// One card for each combination of flags that matters: eth0 is up and running, eth1 is up but not
// running, eth2 is not up, and lo is up but has no BROADCAST flag.
const char kIfconfig[] =
    "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
    "        inet 192.168.1.20  netmask 255.255.255.0  broadcast 192.168.1.255\n"
    "        ether 00:11:22:33:44:55  txqueuelen 1000  (Ethernet)\n"
    "\n"
    "eth1: flags=4099<UP,BROADCAST,MULTICAST>  mtu 1500\n"
    "        ether 00:11:22:33:44:66  txqueuelen 1000  (Ethernet)\n"
    "\n"
    "eth2: flags=4098<BROADCAST,MULTICAST>  mtu 1500\n"
    "\n"
    "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
    "        inet 127.0.0.1  netmask 255.0.0.0\n"
    "\n";

// Drives the polls by hand: the monitor is started with an interval of an hour, so the poll counts
// and the traffic windows in these tests are exact.
class NetworkPollTest : public NetCardFixture {
protected:
    void SetUp() override
    {
        NetCardFixture::SetUp();
        WriteWired(CardFile({WiredCard("eth0", "192.168.1.20"), WiredCard("eth1", "192.168.1.21")}));
        runner.SetOutput("ifconfig", kIfconfig);
        manager = NetworkManager::Instance();
        // The test polls; the timer stays out of the way.
        manager->StartMonitor(true, 3600000);
    }
    // One traffic window: the poll that reads the counters and the four
    // that do not.
    void Window(quint64 eth0, quint64 eth1)
    {
        // Has to come before the five polls, because the first of them is the one that reads the
        // counters.
        WriteCounters({{"lo", 5000}, {"eth0", eth0}, {"eth1", eth1}, {"eth2", 0}});
        for (int i = 0; i < 5; ++i)
            manager->PollState();
    }
    NetworkManager* manager = nullptr;
};

TEST_F(NetworkPollTest, RatesOverTheTwoAndAHalfSecondWindow)
{
    Window(1000000, 500);
    // The first reading only sets the baseline.
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "0 kb/s");
    // eth0 is up and running, yet not active: active stands for traffic seen within a window, and
    // one reading makes no window.
    EXPECT_FALSE(manager->cardStates["eth0"].active);
    EXPECT_EQ(manager->cardStates["eth0"].lastBytes, 1000000u);

    // The difference is divided by 2.5 seconds: 1280 / 2.5 = 512 bytes per second for eth0 and
    // 3840 / 2.5 = 1536, which is 1.50kb/s, for eth1.
    Window(1000000 + 1280, 500 + 3840);
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "512.00b/s");
    EXPECT_TRUE(manager->cardStates["eth0"].active);
    EXPECT_EQ(manager->cardStates["eth1"].rateText, "1.50kb/s");
    EXPECT_EQ(manager->cardStates["eth0"].currentBytes, 1001280u);

    // 7864320 / 2.5 = 3145728 bytes per second, exactly 3 mb. The counter of eth1 stays at 4340,
    // so its rate becomes zero and it is no longer active.
    Window(1001280 + 7864320, 4340);
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "3.00mb/s");
    EXPECT_TRUE(manager->cardStates["eth0"].active);
    EXPECT_EQ(manager->cardStates["eth1"].rateText, "0.00b/s");
    EXPECT_FALSE(manager->cardStates["eth1"].active);

    // Counters that went down (reset) give no window: the rate stays until
    // the next one.
    Window(100, 4340);
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "3.00mb/s");
    // The lower value is taken as the new baseline, which is why 1280 more bytes give 512.00b/s
    // again in the next window.
    EXPECT_EQ(manager->cardStates["eth0"].lastBytes, 100u);
    Window(100 + 1280, 4340);
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "512.00b/s");

    // Counters are read on the first poll and every fifth.
    EXPECT_EQ(runner.Count("ifconfig"), 25);
    // Five windows of five polls. The link state is asked for on each poll, the counters only on
    // polls 1, 6, 11, 16 and 21.
    EXPECT_EQ(manager->pollCount, 25);
}

// The same cards as kIfconfig, as the panel's older "ifconfig" prints them.
const char kOlderIfconfig[] =
    "eth0      Link encap:Ethernet  HWaddr 00:11:22:33:44:55  \n"
    "          inet addr:192.168.1.20  Bcast:192.168.1.255  Mask:255.255.255.0\n"
    "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
    "          RX packets:120 errors:0 dropped:0 overruns:0 frame:0\n"
    "\n"
    "eth1      Link encap:Ethernet  HWaddr 00:11:22:33:44:66  \n"
    "          UP BROADCAST MULTICAST  MTU:1500  Metric:1\n"
    "          RX packets:0 errors:0 dropped:0 overruns:0 frame:0\n"
    "\n"
    "eth2      Link encap:Ethernet  HWaddr 00:11:22:33:44:77  \n"
    "          BROADCAST MULTICAST  MTU:1500  Metric:1\n"
    "\n"
    "lo        Link encap:Local Loopback  \n"
    "          inet addr:127.0.0.1  Mask:255.0.0.0\n"
    "          UP LOOPBACK RUNNING  MTU:65536  Metric:1\n"
    "\n";

TEST_F(NetworkPollTest, OnlyUpBroadcastCardsAreTrackedAndAStoppedCardIsClearedOnEveryPollInEitherForm)
{
    for (const char* ifconfig : {kIfconfig, kOlderIfconfig}) {
        SCOPED_TRACE(ifconfig == kIfconfig ? "net-tools 2.10" : "older net-tools");
        NetworkManager::DestroyForTest();
        runner.SetOutput("ifconfig", ifconfig);
        manager = NetworkManager::Instance();
        manager->StartMonitor(true, 3600000);
        Window(1000, 1000);
        // eth1 receives although it is not running: the traffic poll marks
        // it, the next poll clears it.
        WriteCounters({{"eth0", 2280}, {"eth1", 2280}});
        manager->PollState();
        EXPECT_TRUE(manager->cardStates["eth1"].active);
        EXPECT_TRUE(manager->cardStates["eth0"].active);
        manager->PollState();
        EXPECT_FALSE(manager->cardStates["eth1"].active);
        EXPECT_TRUE(manager->cardStates["eth0"].active);

        // A card that is down, and the loopback, get no entry at all.
        EXPECT_EQ(manager->cardStates.keys(), QStringList({"eth0", "eth1"}));

        // A card that "ifconfig" stops listing keeps its last state and rate.
        runner.SetOutput("ifconfig", "");
        manager->PollState();
        EXPECT_TRUE(manager->cardStates["eth0"].active);
        EXPECT_EQ(manager->cardStates["eth0"].rateText, "512.00b/s");
    }
}

TEST_F(NetworkPollTest, TheFirstReadingOfAnOpeningIsABaselineNotARate)
{
    Window(1000, 1000);
    Window(2280, 1000);
    ASSERT_EQ(manager->cardStates["eth0"].rateText, "512.00b/s");
    // Stopping and starting again sets the poll count back to 0, so the next poll reads the
    // counters at once and treats them as a first reading.
    manager->StartMonitor(false, 500);
    // Closed for a while: many bytes came in, over far more than 2.5 s.
    manager->StartMonitor(true, 3600000);
    // Taken as a rate, this jump would show hundreds of megabytes per second. It only sets the
    // baseline, and the old text stays until the window after it: 2560 / 2.5 = 1024, shown as
    // 1.00kb/s.
    Window(900000000, 1000);
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "512.00b/s");
    Window(900000000 + 2560, 1000);
    EXPECT_EQ(manager->cardStates["eth0"].rateText, "1.00kb/s");
}

TEST_F(NetworkPollTest, MonitoringPollsOnItsTimerUntilItIsStopped)
{
    Window(1000, 1000);
    manager->StartMonitor(true, 20);
    // The five polls of the window are forgotten on the new start. The timer cannot have fired
    // yet, because no event loop has run since.
    EXPECT_EQ(manager->pollCount, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->pollCount >= 2; }, 5000));
    manager->StartMonitor(false, 500);
    const int polls = runner.Count("ifconfig");
    // Five times the 20 ms interval: a timer that was still running would add polls here.
    QTest::qWait(100);
    EXPECT_EQ(runner.Count("ifconfig"), polls);
    EXPECT_EQ(manager->pollCount, 0);
}

TEST_F(NetworkManagerTest, WirelessScanListsEachNamedNetworkOnceInScanOrder)
{
    WriteWired(CardFile({WiredCard("eth0", "192.168.1.20")}));
    WriteCounters({{"eth0", 2}});
    // Covers the lines to be passed over: an empty name, a name already listed, a line without its
    // closing quote and one without leading blanks. The name in cell 03 contains quotes itself, so
    // it ends at the last quote of the line and not at the next one.
    runner.SetOutput("iwlist",
                     "wlan0     Scan completed :\n"
                     "          Cell 01 - Address: AA:BB:CC:DD:EE:01\n"
                     "                    ESSID:\"Hall 2\"\n"
                     "          Cell 02 - Address: AA:BB:CC:DD:EE:02\n"
                     "                    ESSID:\"\"\n"
                     "          Cell 03 - Address: AA:BB:CC:DD:EE:03\n"
                     "                    ESSID:\"Office \"A\"\"\n"
                     "          Cell 04 - Address: AA:BB:CC:DD:EE:04\n"
                     "                    ESSID:\"Hall 2\"\n"
                     "                    ESSID:\"unterminated\n"
                     "ESSID:\"no blank before\"\n");
    NetworkManager* manager = NetworkManager::Instance();
    EXPECT_EQ(manager->ScanWifi("wlan0"), QStringList({"Hall 2", "Office \"A\""}));
    EXPECT_EQ(runner.Commands("iwlist"), QList<QStringList>({{"iwlist", "wlan0", "scan"}}));
    EXPECT_EQ(manager->scanCard, "wlan0");

    // Without a card name there is nothing to scan: the result is empty and no command is run, so
    // the count stays at 1.
    EXPECT_TRUE(manager->ScanWifi("").isEmpty());
    EXPECT_EQ(runner.Count("iwlist"), 1);
}

}  // namespace
