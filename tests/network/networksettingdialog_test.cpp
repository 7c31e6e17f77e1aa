// The network settings dialog and its card rows and card dialog, built for
// real over card files, traffic counters and "cnt_net/config.json" in a
// temporary working folder; every command recorded.
#include "netcardfixture.h"

#include "checkbox.h"
#include "cls_netmn_reactor.h"
#include "combobox.h"
#include "edit.h"
#include "editip.h"
#include "fakenetworkingprogram.h"
#include "network_carditem.h"
#include "network_carditem_setdia.h"
#include "networksettingdialog.h"
#include "textshowwidget.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Acts on the dialog of type T as soon as it runs modally (its exec is
// under way), once.
template <class T>
void WhenModal(std::function<void(T*)> act)
{
    // Has to be called before the dialog is opened, since exec() does not return until the dialog
    // closes; the timer then fires inside the dialog's own event loop. It lives on the heap
    // because this function returns long before that.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // The cast gives null while no dialog is modal or one of another type is, and the timer
        // simply tries again 10 ms later.
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, because act may itself run an event loop in which the timer
            // would fire again. deleteLater() is used since the timer is still emitting its
            // signal.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

// Finds the button by its caption and returns null if no button of the dialog has it.
QPushButton* OkButton(QDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("确定"))
            return button;
    return nullptr;
}

// Text that is broken or holds something other than an object gives an empty object, so a check on
// a value then fails instead of crashing.
QJsonObject JsonObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

class NetworkDialogTest : public NetCardFixture {
protected:
    void SetUp() override
    {
        NetCardFixture::SetUp();
        // eth1 stands first in the file, so that rows sorted by name can be told from rows in file
        // order. The last argument of WiredCard is raw JSON added inside the card's object, hence
        // its leading comma.
        WriteWired(CardFile({WiredCard("eth1", "192.168.1.21"),
                             WiredCard("eth0", "192.168.1.20", R"(, "describe_netplan": "static")")}));
        WriteWifi(CardFile({R"({"name": "wlan0", "iswifi": true, "use": false, "hotname": "Hall 2",)"
                            R"( "passwd": "s3cret", "address": "10.0.0.5", "mac": "00:11:22:33:44:77"})"}));
        // Gives all three cards a counter, without which they would be dropped as unknown to the
        // kernel.
        WriteCounters({{"lo", 1}, {"eth0", 2}, {"eth1", 3}, {"wlan0", 4}});
        // The port is a number here although the dialog stores it as text, and "extra" is a key
        // the dialog has no field for. Both are needed by the tests on loading and storing.
        work.write("cnt_net/config.json", R"({"device_worknetfunc": false, "device_workvideo": true,)"
                                          R"( "devicename": "M-07", "serveraddr": "192.168.5.9",)"
                                          R"( "serverport": 10432, "extra": {"keep": [1, 2]},)"
                                          R"( "workspace": "/custom/"})");
        // Neither network found by the scan is "Hall 2", so the name stored for wlan0 counts as
        // out of range.
        runner.SetOutput("iwlist", "          Cell 01\n                    ESSID:\"Office\"\n"
                                   "          Cell 02\n                    ESSID:\"Lab\"\n");
    }
    void TearDown() override
    {
        // Destroyed before the base fixture is taken down, so that none of the dialog's timers is
        // left running against it.
        dialog.reset();
        NetCardFixture::TearDown();
        // One test points the reactor at a fake program's port. The port is put back here so that
        // later tests do not use one that no longer answers.
        if (gNetReactor) {
            gNetReactor->Stop();
            gNetReactor->SetPortForTest(10431);
        }
    }

    // The fixture owns the dialog; the pointer returned is only for use. If a dialog is still
    // open, the new one is built before the assignment destroys the old one, so loops reset it
    // first.
    NetworkSettingDialog* Open()
    {
        dialog = std::make_unique<NetworkSettingDialog>();
        return dialog.get();
    }

    // Opens a row's card dialog with its edit button, lets `edit` change it
    // and confirms it (or cancels it without `confirm`).
    void EditCard(const QString& name, std::function<void(Network_CardItem_SetDia*)> edit, bool confirm = true)
    {
        Network_CardItem* row = dialog->cardItems.value(name);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(row);
        bool done = false;
        // Armed before the click on the edit button, because that click may not return until the
        // card dialog has closed. done is captured by reference, edit and confirm by value.
        WhenModal<Network_CardItem_SetDia>([&, edit, confirm](Network_CardItem_SetDia* card) {
            edit(card);
            // Confirming and cancelling both go through the real buttons, so the dialog's own
            // accept and reject handling is part of the test.
            QTest::mouseClick(confirm ? OkButton(card) : card->findChild<QPushButton*>("cancelButton"),
                              Qt::LeftButton);
            done = true;
        });
        QTest::mouseClick(row->editButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    std::unique_ptr<NetworkSettingDialog> dialog;
};

TEST_F(NetworkDialogTest, RowsShowTheUsableCardsByNameWithTheirAddressesAndMarks)
{
    Open();
    // The map sorts the rows by name, although the card file lists eth1 before eth0.
    ASSERT_EQ(dialog->cardItems.keys(), QStringList({"eth0", "eth1", "wlan0"}));
    Network_CardItem* eth0 = dialog->cardItems["eth0"];
    EXPECT_EQ(eth0->findChild<QLabel*>("labip")->text(), "192.168.1.20");
    EXPECT_EQ(eth0->findChild<QLabel*>("labmask")->text(), "255.255.255.0");
    EXPECT_EQ(eth0->findChild<QLabel*>("labroute")->text(), "192.168.1.1");
    EXPECT_EQ(eth0->findChild<QLabel*>("labtip")->text(), "port eth0(static)");
    EXPECT_EQ(eth0->nameLabel->text(), "eth0");
    EXPECT_EQ(eth0->macLabel->text(), "00:11:22:33:44:55");
    // The dialog has not been shown, so isVisible() would be false for every label. isHidden()
    // tells whether the label itself was hidden.
    EXPECT_TRUE(eth0->findChild<QLabel*>("labuse")->isHidden());
    // The wireless label is created for wireless cards only; a wired row has no such child at all.
    EXPECT_FALSE(eth0->findChild<QLabel*>("labwifi"));
    Network_CardItem* wlan0 = dialog->cardItems["wlan0"];
    EXPECT_TRUE(wlan0->findChild<QLabel*>("labwifi"));
    // Not in use: the mark shows.
    EXPECT_FALSE(wlan0->findChild<QLabel*>("labuse")->isHidden());
    EXPECT_EQ(eth0->size(), QSize(680, 120));
}

TEST_F(NetworkDialogTest, TheNoteLineIsLeftOutInJapanese)
{
    // Set before the dialog is opened, because the rows are built in its constructor.
    gLanguage = 3;
    Open();
    for (Network_CardItem* row : qAsConst(dialog->cardItems))
        EXPECT_TRUE(row->labtip->isHidden()) << row->info.name.toStdString();
}

TEST_F(NetworkDialogTest, EverySecondTheRowsShowTheirCardsLinkColourAndRate)
{
    Open();
    dialog->show();
    // The states are put straight into the manager instead of coming from polls, so the expected
    // colours and texts do not depend on timing.
    NetCardState active;
    active.active = true;
    active.rateText = "1.50kb/s";
    NetworkManager::Instance()->cardStates["eth0"] = active;
    // A default state is not active and reads "0 kb/s", as the checks on eth1 below expect.
    NetworkManager::Instance()->cardStates["eth1"] = NetCardState();
    // A card without a row is passed over.
    NetworkManager::Instance()->cardStates["eth5"] = active;
    // Calls the timer's slot directly rather than waiting a second; that the timer runs at this
    // interval is checked at the end.
    dialog->slotTimeout_ChKState();

    // Draws the row into an image and takes a pixel near its left edge, halfway down the 120
    // pixels of its height, where the border is painted.
    const auto border = [](Network_CardItem* row) { return row->grab().toImage().pixelColor(4, 60); };
    EXPECT_EQ(dialog->cardItems["eth0"]->rateLabel->text(), "1.50kb/s");
    EXPECT_EQ(border(dialog->cardItems["eth0"]), QColor(Qt::darkGreen));
    EXPECT_EQ(dialog->cardItems["eth1"]->rateLabel->text(), "0 kb/s");
    EXPECT_EQ(border(dialog->cardItems["eth1"]), QColor(Qt::red));
    EXPECT_EQ(dialog->cardStateTimer->interval(), 1000);
    EXPECT_TRUE(dialog->cardStateTimer->isActive());
}

// The client's link to the fake networking program, through each of its
// states: each shows in its own words.
TEST_F(NetworkDialogTest, EveryLinkStateIsShownInItsWords)
{
    FakeNetworkingProgram fake;
    gNetReactor->SetPortForTest(fake.port());
    Open();
    EXPECT_EQ(dialog->linkStateLabel->objectName(), "lab_showstate");
    EXPECT_TRUE(dialog->linkStateTimer->isActive());
    const auto shown = [this] {
        dialog->slotTimeout_NetState();
        return dialog->linkStateLabel->text();
    };
    const auto answered = [&](const QByteArray& answer, int state) {
        fake.heartbeatAnswer = answer;
        gNetClient->SendHeartbeat();
        return QTest::qWaitFor([&] { return gNetClient->LinkState() == state; }, 5000);
    };

    EXPECT_EQ(shown(), "Networking program not started");  // row 605
    gNetClient->SetWorkFlags(true, false);
    gNetClient->RestartService();
    gNetClient->supervisionTimer->stop();
    ASSERT_TRUE(gNetReactor->IsConnected());
    EXPECT_EQ(shown(), "Failed to connect to the server");  // row 604
    ASSERT_TRUE(answered(R"({"result": {"cntserver": true, "register": false}})", -4));
    EXPECT_EQ(shown(), "This machine is not registered on the server");  // row 606
    ASSERT_TRUE(answered(FakeNetworkingProgram::kLinkUp, 1));
    EXPECT_EQ(shown(), "Connection successful");  // row 607
    fake.StopListening();
    fake.DropConnections();
    ASSERT_TRUE(QTest::qWaitFor([] { return !gNetReactor->IsConnected(); }, 5000));
    EXPECT_EQ(shown(), "Unsuccessful communication with the networking program");  // row 603
}

TEST_F(NetworkDialogTest, AnAcceptedEditRewritesBothFilesAndRunsTheScriptOnce)
{
    Open();
    QByteArray wiredSeen, wifiSeen;
    int wifiModeSeen = -1;
    // Takes a copy of both files at the moment the script is started, which shows that they were
    // written before it ran. Afterwards it replaces the wired file, as the real script does.
    runner.onScript = [&] {
        wiredSeen = Wired();
        wifiSeen = Wifi();
        wifiModeSeen = Mode(paths.wifiFile);
        // The script applies the cards and writes them back as it found them.
        WriteWired(CardFile({WiredCard("eth0", "192.168.1.50", R"(, "describe_netplan": "applied")"),
                             WiredCard("eth1", "192.168.1.21")}));
    };
    EditCard("eth0", [](Network_CardItem_SetDia* card) {
        card->ipEdit->setText("192.168.1.50");
        // Index 1 is DHCP; the expected record below has isdhcp set to true for that reason.
        card->modeCombo->setCurrentIndex(1);
    });
    // Saving does not happen within the click, so the test has to let the event loop run until the
    // script has been called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.Count("python3") == 1; }, 5000));
    // The note changes from "static" to "applied" only through the file the script wrote, so this
    // waits for the cards to be read again and put into the rows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->cardItems["eth0"]->labtip->text() == "port eth0(applied)"; }, 5000));

    // Every row is written, each file with its own cards; the edited card's
    // note goes back as the row held it.
    stu_netinfo eth0 = NetInfoFromJson(JsonObject(WiredCard("eth0", "192.168.1.50")));
    eth0.isdhcp = true;
    // The note was joined to the description on reading, so it is written as part of it and not as
    // a key of its own.
    eth0.describe = "port eth0(static)";
    const stu_netinfo eth1 = NetInfoFromJson(JsonObject(WiredCard("eth1", "192.168.1.21")));
    // Compares the exact text and with it the order: the untouched eth1 is written along with the
    // edited eth0, by name.
    EXPECT_EQ(QString::fromUtf8(wiredSeen), QString::fromUtf8(NetcardFileText({eth0, eth1})));
    const QJsonArray wifiCards = JsonObject(wifiSeen).value("netcard_info").toArray();
    ASSERT_EQ(wifiCards.size(), 1);
    EXPECT_EQ(wifiCards[0].toObject().value("passwd").toString(), "s3cret");
    // The card file gave wlan0 just seven keys; written back it has the full thirteen of a
    // wireless card.
    EXPECT_EQ(wifiCards[0].toObject().size(), 13);
    // The file with the pass phrase was readable by its owner alone by the time the script
    // started.
    EXPECT_EQ(wifiModeSeen, 0600);

    EXPECT_EQ(dialog->cardItems["eth0"]->labip->text(), "192.168.1.50");
    EXPECT_EQ(runner.Commands("python3"), QList<QStringList>({{"python3", "./cnt_net/talmv20_upnetcard.py"}}));
    // Gives a second run, if one had been scheduled, the time to show up.
    QTest::qWait(300);
    EXPECT_EQ(runner.Count("python3"), 1);
}

TEST_F(NetworkDialogTest, ACancelledCardDialogSavesNothing)
{
    Open();
    // Kept as bytes, so that even a rewrite with the same cards in another layout would be
    // noticed.
    const QByteArray wired = Wired();
    const QByteArray wifi = Wifi();
    EditCard("eth1", [](Network_CardItem_SetDia* card) { card->ipEdit->setText("10.9.9.9"); }, false);
    // A save would come after the click and not within it, so an immediate check would pass too
    // early.
    QTest::qWait(300);
    EXPECT_EQ(runner.Count("python3"), 0);
    EXPECT_EQ(Wired(), wired);
    EXPECT_EQ(Wifi(), wifi);
    EXPECT_EQ(dialog->cardItems["eth1"]->info.address, "192.168.1.21");
}

TEST_F(NetworkDialogTest, ACardTheScriptDropsKeepsItsRowItsLabelsAndTheEdit)
{
    Open();
    // The script leaves eth1 out, so the reload after the save knows nothing about that card.
    runner.onScript = [&] { WriteWired(CardFile({WiredCard("eth0", "192.168.1.20")})); };
    EditCard("eth1", [](Network_CardItem_SetDia* card) { card->ipEdit->setText("10.9.9.9"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.Count("python3") == 1; }, 5000));
    // Nothing in the row of eth1 is expected to change, so there is no condition to wait for and a
    // fixed pause has to cover the reload.
    QTest::qWait(200);
    ASSERT_TRUE(dialog->cardItems.contains("eth1"));
    // The labels are filled from the reloaded cards. Without an entry for eth1 they keep the old
    // address, while the row's record already holds the edited one.
    EXPECT_EQ(dialog->cardItems["eth1"]->labip->text(), "192.168.1.21");
    EXPECT_EQ(dialog->cardItems["eth1"]->info.address, "10.9.9.9");
}

TEST_F(NetworkDialogTest, WirelessCardDialogOffersTheScannedNetworksAndKeepsAStoredOneOutOfRange)
{
    stu_netinfo wlan0 = NetworkManager::Instance()->CardInfoMap().value("wlan0");
    ASSERT_TRUE(wlan0.iswifi);
    {
        // The constructor itself runs the scan, so the command is recorded before the dialog is
        // ever shown.
        Network_CardItem_SetDia card(wlan0, nullptr);
        EXPECT_EQ(runner.Commands("iwlist"), QList<QStringList>({{"iwlist", "wlan0", "scan"}}));
        ComboBox* names = card.findChild<ComboBox*>("QComboBox_pLabHotName");
        ASSERT_TRUE(names);
        // The scan gives Office and Lab; the stored name is not among them, so it is added as a
        // third entry and selected. Otherwise confirming an untouched dialog would change the
        // network.
        EXPECT_EQ(names->count(), 3);
        EXPECT_EQ(names->itemText(2), "Hall 2");
        EXPECT_EQ(names->currentText(), "Hall 2");
        EXPECT_EQ(card.findChild<Edit*>("Edit_editHotName")->text(), "Hall 2");
        // Index 1 means not in use, index 0 in use, as the change further down shows.
        EXPECT_EQ(card.findChild<ComboBox*>("QComboBox_pComUse")->currentIndex(), 1);
        Edit* passwd = card.findChild<Edit*>("Edit_editPasswd");
        EXPECT_EQ(passwd->echoMode(), QLineEdit::Password);
        EXPECT_EQ(passwd->text(), "s3cret");
        // Untouched, the pass phrase stays; the other fields as they came.
        stu_netinfo back = card.ReadBack();
        EXPECT_EQ(back.passwd, "s3cret");
        EXPECT_EQ(back.hotname, "Hall 2");
        EXPECT_FALSE(back.use);
        EXPECT_EQ(back.mac, "00:11:22:33:44:77");
        EXPECT_EQ(back.address, "10.0.0.5");
        EXPECT_EQ(back.dns, "0.0.0.0");  // an empty address reads back as zeros

        // Picking another entry must reach the record through ReadBack(): index 1 is Lab, the
        // second network of the scan.
        names->setCurrentIndex(1);
        card.findChild<ComboBox*>("QComboBox_pComUse")->setCurrentIndex(0);
        back = card.ReadBack();
        EXPECT_EQ(back.hotname, "Lab");
        EXPECT_TRUE(back.use);
    }
    // With no stored name nothing is added to the two scanned networks. The list shows its first
    // entry, but the name field stays empty.
    wlan0.hotname.clear();
    Network_CardItem_SetDia card(wlan0, nullptr);
    EXPECT_EQ(card.hotNameCombo->count(), 2);
    EXPECT_EQ(card.hotNameCombo->currentText(), "Office");
    EXPECT_TRUE(card.hotNameEdit->text().isEmpty());
    EXPECT_EQ(card.size(), QSize(800, 800));
}

TEST_F(NetworkDialogTest, TouchingThePassPhraseEmptiesItForANewOne)
{
    const stu_netinfo wlan0 = NetworkManager::Instance()->CardInfoMap().value("wlan0");
    Network_CardItem_SetDia card(wlan0, nullptr);
    card.show();
    QApplication::setActiveWindow(&card);
    // Keyboard focus goes to a widget in the active window, so the click on the field is made only
    // after the window has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    QTest::mouseClick(card.passwdEdit, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(card.passwdEdit->text().isEmpty());
    card.passwdEdit->setText("n3w pass");
    // What is typed after the field was emptied is what goes into the record; nothing of the
    // stored pass phrase is left in it.
    EXPECT_EQ(card.ReadBack().passwd, "n3w pass");
}

TEST_F(NetworkDialogTest, WiredCardDialogEditsModeAndAddressesOnly)
{
    stu_netinfo eth1 = NetworkManager::Instance()->CardInfoMap().value("eth1");
    // The card file has eth1 without DHCP; it is set here so that the switch to index 0 below is a
    // real change.
    eth1.isdhcp = true;
    Network_CardItem_SetDia card(eth1, nullptr);
    // A wired card needs no list of networks, so opening its dialog runs no scan.
    EXPECT_EQ(runner.Count("iwlist"), 0);
    EXPECT_FALSE(card.findChild<ComboBox*>("QComboBox_pComUse"));
    EXPECT_EQ(card.modeCombo->currentIndex(), 1);
    EXPECT_EQ(card.findChild<EditIP*>("IPAddressEdite_Mask")->text(), "255.255.255.0");
    EXPECT_EQ(card.size(), QSize(800, 500));
    card.modeCombo->setCurrentIndex(0);
    card.findChild<EditIP*>("IPAddressEdite_Route")->setText("192.168.1.254");
    card.findChild<EditIP*>("IPAddressEdite_DNS")->setText("1.1.1.1");
    const stu_netinfo back = card.ReadBack();
    EXPECT_FALSE(back.isdhcp);
    EXPECT_EQ(back.gateway, "192.168.1.254");
    EXPECT_EQ(back.dns, "1.1.1.1");
    // The dialog has no field to edit these two, so ReadBack() has to carry them over from the
    // record it was given.
    EXPECT_EQ(back.describe, "port eth1");
    EXPECT_EQ(back.status, "up");
}

TEST_F(NetworkDialogTest, NetworkingValuesAreLoadedAndAPortThatIsNotTextIsNot)
{
    Open();
    EXPECT_FALSE(dialog->netFuncCheck->IsChecked());
    EXPECT_TRUE(dialog->videoCheck->IsChecked());
    EXPECT_EQ(dialog->deviceNameEdit->text(), "M-07");
    EXPECT_EQ(dialog->serverAddrEdit->text(), "192.168.5.9");
    EXPECT_EQ(dialog->serverPortEdit->text(), "10432");
    // The ping field starts with the server address, so the server can be tried without typing.
    EXPECT_EQ(dialog->pingAddrEdit->text(), "192.168.5.9");
}

TEST_F(NetworkDialogTest, RefreshStoresTheValuesKeepingOtherKeysAndAppliesTheSwitches)
{
    FakeNetworkingProgram fake;
    // Set before the dialog is opened and the switch applied, so that the connection goes to the
    // fake program and not to the usual port.
    gNetReactor->SetPortForTest(fake.port());
    Open();
    dialog->netFuncCheck->SetChecked(true);
    dialog->videoCheck->SetChecked(false);
    dialog->serverPortEdit->setText("9000");
    dialog->deviceNameEdit->setText("M-08");
    dialog->serverAddrEdit->setText("10.1.2.3");
    // One click both stores the values and applies the switches; the checks below follow this
    // order.
    QTest::mouseClick(dialog->refreshButton, Qt::LeftButton);

    const QJsonObject config = JsonObject(work.read("cnt_net/config.json"));
    // Comparing as QJsonValue checks the type too: a switch stored as the text "true" would fail
    // here.
    EXPECT_EQ(config.value("device_worknetfunc"), QJsonValue(true));
    EXPECT_EQ(config.value("device_workvideo"), QJsonValue(false));
    EXPECT_EQ(config.value("devicename"), QJsonValue("M-08"));
    EXPECT_EQ(config.value("serveraddr"), QJsonValue("10.1.2.3"));
    // The file held the number 10432; the dialog stores the port as text.
    EXPECT_EQ(config.value("serverport"), QJsonValue("9000"));
    EXPECT_EQ(config.value("extra").toObject().value("keep").toArray(), QJsonArray({1, 2}));
    // A workspace already in the file is kept. The default is filled in only where the key is
    // missing, as the test on a missing configuration shows.
    EXPECT_EQ(config.value("workspace"), QJsonValue("/custom/"));
    EXPECT_EQ(config.value("videoapp_dir"), QJsonValue("/root/bin-AOI/cnt_net/"));
    // The seven keys the file had, "extra" among them, and videoapp_dir, which was added.
    EXPECT_EQ(config.size(), 8);
    EXPECT_TRUE(work.read("cnt_net/config.json").startsWith("{\n    \""));

    // Applied at once: the networking program is started.
    EXPECT_TRUE(gNetClient->NetFunctionOn());
    EXPECT_FALSE(gNetClient->VideoOn());
    // Applying runs killall twice, before a start as well as when switching off, which is why the
    // count is 4 after the second click.
    EXPECT_EQ(runner.Count("killall"), 2);
    EXPECT_EQ(runner.Count("./cnt_net/pynet_monitor"), 1);
    EXPECT_TRUE(gNetClient->supervisionTimer->isActive());

    dialog->netFuncCheck->SetChecked(false);
    QTest::mouseClick(dialog->refreshButton, Qt::LeftButton);
    EXPECT_FALSE(gNetClient->NetFunctionOn());
    EXPECT_EQ(runner.Count("killall"), 4);
    // Switching off starts nothing, so the program has still been started only once.
    EXPECT_EQ(runner.Count("./cnt_net/pynet_monitor"), 1);
    EXPECT_FALSE(gNetClient->supervisionTimer->isActive());
    EXPECT_EQ(gNetClient->LinkState(), -1);
}

TEST_F(NetworkDialogTest, AMissingOrBrokenConfigurationIsWrittenWithTheDialogsValuesAndTheDefaults)
{
    // The cast gives the list a single element type; with a bare nullptr it could not be deduced.
    // "[1, 2]" is valid JSON but not an object, so it counts as broken too.
    for (const char* file : {static_cast<const char*>(nullptr), "{broken", "[1, 2]"}) {
        SCOPED_TRACE(file ? file : "(no file)");
        // Removes the file from SetUp() or from the round before, so that the first case really
        // runs without one.
        QFile::remove(work.filePath("cnt_net/config.json"));
        if (file)
            work.write("cnt_net/config.json", file);
        Open();
        EXPECT_EQ(dialog->serverPortEdit->text(), "10432");
        EXPECT_EQ(dialog->serverAddrEdit->text(), "0.0.0.0");
        dialog->slotUpdateNet();
        const QJsonObject config = JsonObject(work.read("cnt_net/config.json"));
        // The keys come sorted, and this is the complete set: the five values of the dialog and
        // the two folders.
        EXPECT_EQ(config.keys(), QStringList({"device_worknetfunc", "device_workvideo", "devicename", "serveraddr",
                                              "serverport", "videoapp_dir", "workspace"}));
        EXPECT_EQ(config.value("serverport"), QJsonValue("10432"));
        EXPECT_EQ(config.value("workspace"), QJsonValue("/root/bin-AOI/cnt_net/workspace/"));
        // Closes this dialog before the next round changes the file, so two dialogs never exist at
        // once.
        dialog.reset();
    }
}

TEST_F(NetworkDialogTest, PingTakesTheTypedTextAsTheAddressAndShowsItsOutputUntilClosed)
{
    Open();
    dialog->show();
    runner.SetOutput("ping", "PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n64 bytes from 10.0.0.1: icmp_seq=1\n");
    // The first text looks like an option followed by more words. It must arrive as a single
    // argument after "--", which ends the options, so that ping takes it as an address.
    for (const char* typed : {"-c 1 evil host", "10.0.0.1"}) {
        SCOPED_TRACE(typed);
        dialog->pingAddrEdit->setText(typed);
        QTest::mouseClick(dialog->pingButton, Qt::LeftButton);
        EXPECT_EQ(runner.Commands("ping").last(), QStringList({"ping", "--", typed}));
        EXPECT_TRUE(dialog->pingOutput->isVisible());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The second round expects the same text once and not twice, so a new ping has to
                // clear the output of the last one. The final newline of the output is not shown.
                return dialog->pingOutput->textBrowser->toPlainText() ==
                       "PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n64 bytes from 10.0.0.1: icmp_seq=1";
            },
            5000))
            << dialog->pingOutput->textBrowser->toPlainText().toStdString();
    }
    // The box lies whole inside the dialog, below the Ping button.
    EXPECT_TRUE(dialog->rect().contains(dialog->pingOutput->geometry()));
    // The button may sit in a nested widget, so its position is mapped to the dialog before it is
    // compared with that of the box.
    EXPECT_GT(dialog->pingOutput->y(), dialog->pingButton->mapTo(dialog.get(), QPoint(0, 0)).y());

    QPushButton* close = dialog->pingOutput->findChild<QPushButton*>();
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dialog->pingOutput->isVisible());
    EXPECT_TRUE(dialog->pingOutput->textBrowser->toPlainText().isEmpty());
    // Closing the box also ends the command behind it: the process pointer is null and the timer
    // that reads its output has stopped.
    EXPECT_FALSE(dialog->pingProcess);
    EXPECT_FALSE(dialog->pingOutputTimer->isActive());
}

TEST_F(NetworkDialogTest, ThePingAddressFollowsTheServerAddressUntilTypedOver)
{
    Open();
    // Changes the last part of the address, as typing would; the ping field has to follow.
    dialog->serverAddrEdit->octetEdits[3]->setText("77");
    EXPECT_EQ(dialog->pingAddrEdit->text(), "192.168.5.77");
    dialog->pingAddrEdit->setText("example.org");
    // A change to some other field leaves the typed address alone; only a change of the server
    // address replaces it.
    dialog->deviceNameEdit->setText("M-09");
    EXPECT_EQ(dialog->pingAddrEdit->text(), "example.org");
    dialog->serverAddrEdit->octetEdits[3]->setText("78");
    EXPECT_EQ(dialog->pingAddrEdit->text(), "192.168.5.78");
}

TEST_F(NetworkDialogTest, ClosingTheDialogStopsTheCardPolls)
{
    runner.SetOutput("ifconfig", "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n\n");
    Open();
    // Opening the dialog starts the monitor. Waiting for the first poll makes sure there is
    // something to stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.Count("ifconfig") > 0; }, 5000));
    EXPECT_TRUE(NetworkManager::Instance()->cardStates.contains("eth0"));
    dialog.reset();
    const int polls = runner.Count("ifconfig");
    // Longer than the half second between two polls, so a monitor that was still running would be
    // noticed.
    QTest::qWait(700);
    EXPECT_EQ(runner.Count("ifconfig"), polls);
}

TEST_F(NetworkDialogTest, TheSettingsButtonsEntryStoresOnlyWhenConfirmedAndStopsTheLongPressEitherWay)
{
    int stops = 0;
    SetApplicationLongPressStopper([&stops] { ++stops; });
    const QByteArray before = work.read("cnt_net/config.json");

    // Armed first, because OpenNetworkSettingDialog() returns only after its dialog has been
    // closed.
    WhenModal<NetworkSettingDialog>([](NetworkSettingDialog* shown) {
        shown->deviceNameEdit->setText("dropped");
        QTest::mouseClick(shown->cancelButton, Qt::LeftButton);
    });
    OpenNetworkSettingDialog();
    EXPECT_EQ(work.read("cnt_net/config.json"), before);
    // The long press is stopped although the dialog was cancelled; only the storing depends on the
    // answer.
    EXPECT_EQ(stops, 1);

    WhenModal<NetworkSettingDialog>([](NetworkSettingDialog* shown) {
        shown->deviceNameEdit->setText("kept");
        QTest::mouseClick(OkButton(shown), Qt::LeftButton);
    });
    OpenNetworkSettingDialog();
    EXPECT_EQ(JsonObject(work.read("cnt_net/config.json")).value("devicename"), QJsonValue("kept"));
    EXPECT_EQ(stops, 2);
    // The stopper refers to a local variable of this test, so it is taken out before the test
    // returns.
    SetApplicationLongPressStopper(nullptr);
}

TEST_F(NetworkDialogTest, AnAcceptedCardEditStopsTheLongPressTimer)
{
    int stops = 0;
    SetApplicationLongPressStopper([&stops] { ++stops; });
    Open();
    EditCard("eth1", [](Network_CardItem_SetDia*) {}, false);
    EXPECT_EQ(stops, 0);
    // Confirming without any change counts as an accepted edit: it stops the long press and starts
    // a save.
    EditCard("eth1", [](Network_CardItem_SetDia*) {});
    EXPECT_EQ(stops, 1);
    // Lets the save that was set off finish within this test instead of leaving it to run into the
    // teardown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.Count("python3") == 1; }, 5000));
    SetApplicationLongPressStopper(nullptr);
}

TEST_F(NetworkDialogTest, AtEveryScreenSizeTheRowsAndTheSettingsStandApartAndWhole)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        for (int language : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "language " << language);
            // Language and screen size are set before the dialog is built, because its texts and
            // its layout are worked out then.
            gLanguage = language;
            SetScreenSizeForTest(screen);
            Open();
            dialog->show();
            QApplication::processEvents();
            // Gives a widget's rectangle in dialog coordinates. Without the mapping, widgets with
            // different parents could not be compared.
            const auto place = [this](QWidget* w) { return QRect(w->mapTo(dialog.get(), QPoint(0, 0)), w->size()); };
            EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(dialog->geometry()));
            auto* cardList = dialog->findChild<QWidget*>("cardList");
            const QRect list = place(cardList);
            // The edit button is taken as the measure for a row: if it lies inside the list, the
            // row can be used at this screen size.
            for (Network_CardItem* row : qAsConst(dialog->cardItems))
                EXPECT_TRUE(list.contains(place(row->editButton))) << row->info.name.toStdString();
            for (QWidget* setting : QList<QWidget*>{dialog->refreshButton, dialog->netFuncCheck, dialog->videoCheck,
                                                     dialog->deviceNameEdit, dialog->serverAddrEdit->octetEdits[3],
                                                     dialog->serverPortEdit, dialog->pingButton,
                                                     dialog->pingAddrEdit}) {
                EXPECT_TRUE(dialog->rect().contains(place(setting))) << setting->metaObject()->className();
                EXPECT_FALSE(list.intersects(place(setting))) << setting->metaObject()->className();
            }
            // Captions are not cut off.
            for (QLabel* caption : dialog->findChildren<QLabel*>()) {
                // Wrapped captions are left out because the width of their whole text on one line
                // says nothing about them; hidden and empty ones have nothing to cut off.
                if (!caption->wordWrap() && caption->isVisible() && !caption->text().isEmpty())
                    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width())
                        << caption->text().toStdString();
            }
            dialog.reset();
        }
    }
}

TEST_F(NetworkDialogTest, CardDialogCaptionsAreWholeInEveryLanguage)
{
    const stu_netinfo wlan0 = NetworkManager::Instance()->CardInfoMap().value("wlan0");
    for (const QSize screen : {QSize(1920, 1080), QSize(1024, 768)}) {
        for (int language : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << screen.width() << " language " << language);
            gLanguage = language;
            SetScreenSizeForTest(screen);
            Network_CardItem_SetDia card(wlan0, nullptr);
            card.show();
            QApplication::processEvents();
            EXPECT_LE(card.height(), screen.height());
            for (QLabel* caption : card.findChildren<QLabel*>()) {
                // A lone "." is the separator in an address field and not a caption.
                if (caption->text().isEmpty() || caption->text() == ".")
                    continue;
                // A wrapped caption's lines fit in its height.
                const QRect needed = caption->fontMetrics().boundingRect(
                    QRect(0, 0, caption->width(), 1000), Qt::TextWordWrap, caption->text());
                // Wrapping breaks between words only, so a single word that is too long still
                // makes the text wider than its label. The height of 1000 in the measuring
                // rectangle leaves room for as many lines as the text needs.
                EXPECT_LE(needed.width(), caption->width()) << caption->text().toStdString();
                EXPECT_LE(needed.height(), caption->height()) << caption->text().toStdString();
            }
            for (QWidget* field : card.findChildren<QWidget*>()) {
                // geometry() is relative to the parent, so the comparison holds only for direct
                // children of the content widget.
                if (field->isVisible() && field->parentWidget() == card.contentWidget)
                    EXPECT_TRUE(card.contentWidget->rect().contains(field->geometry()))
                        << field->objectName().toStdString();
            }
        }
    }
}

// Needs no fixture: the rectangle is worked out from the screen size alone.
TEST(NetworkDialogGeometryTest, TheDialogStandsWholeOnEveryScreen)
{
    const struct {
        // The dialog is at most 1280 by 960 and shrinks with the screen. At 1920x1080 it is
        // centred at (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60, at 1366 wide it starts at
        // 43. At 1024 it is 1000 wide and ends at the right edge, 24 + 1000 = 1024.
        QSize screen;
        QRect geometry;
    } cases[] = {
        {QSize(1920, 1080), QRect(320, 60, 1280, 960)},
        {QSize(1280, 800), QRect(0, 0, 1280, 800)},
        {QSize(1024, 768), QRect(24, 0, 1000, 768)},
        {QSize(1366, 768), QRect(43, 0, 1280, 768)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkDialogGeometry(c.screen), c.geometry) << c.screen.width() << "x" << c.screen.height();
}

}  // namespace
