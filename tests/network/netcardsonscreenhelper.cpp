// Run by netcards_onscreen_test on an X server without a window manager,
// as on the panel: the real main window full screen, then the network
// settings dialog, its ping box and keyboard, and the wired and wireless
// card dialogs, each checked to be whole on the screen with its confirm and
// cancel buttons. Prints one line per check; the exit code is the number of
// checks that failed. Arguments: a folder for pictures of the screen at
// each check, and the language (0 to 3) to show them in.
#include "../cycle/onscreenmainwindow.h"
#include "netcardfixture.h"

#include "edit.h"
#include "editip.h"
#include "network_carditem.h"
#include "network_carditem_setdia.h"
#include "networksettingdialog.h"
#include "onscreen.h"
#include "textshowwidget.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

// The title bar's confirm and cancel buttons: the ways out of the dialog.
void ExpectWaysBack(const QString& name, QDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("确定"))
            ExpectOnScreen(name + QStringLiteral(" confirm"), button);
        else if (button->objectName() == QLatin1String("cancelButton"))
            ExpectOnScreen(name + QStringLiteral(" cancel"), button);
    }
}

void Tap(QWidget* widget)
{
    QApplication::setActiveWindow(widget->window());
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::qWait(100);
}

}  // namespace

int main(int argc, char** argv)
{
    CardCommandRunner runner;
    return RunOnScreenChecks(argc, argv, [&runner, argc, argv](TempWorkDir& work, MoJuWizard&) {
        NetworkManager::SetPathsForTest(CardPathsIn(work));
        work.write("etc/netplan/netplan_prejson.txt",
                   CardFile({WiredCard("enp2s0", "192.168.1.20", R"(, "describe_netplan": "static")"),
                             WiredCard("enp3s0", "192.168.10.120")}));
        work.write("etc/netplan/wifi_prejson.txt",
                   CardFile({R"({"name": "wlp4s0", "iswifi": true, "use": false, "hotname": "Hall 2",)"
                             R"( "passwd": "s3cret", "address": "10.0.0.5", "netmask": "255.255.0.0",)"
                             R"( "mac": "00:11:22:33:44:77", "describe": "wireless"})"}));
        work.write("proc/net/dev", ProcNetDev({{"lo", 1}, {"enp2s0", 2}, {"enp3s0", 3}, {"wlp4s0", 4}}));
        runner.SetOutput("ifconfig", "enp2s0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n\n");
        runner.SetOutput("iwlist", "          Cell 01\n                    ESSID:\"Office\"\n"
                                   "          Cell 02\n                    ESSID:\"Lab 5G\"\n");
        runner.SetOutput("ping", "PING 192.168.5.9 (192.168.5.9) 56(84) bytes of data.\n"
                                 "64 bytes from 192.168.5.9: icmp_seq=1 ttl=64 time=0.41 ms\n");
        work.write("cnt_net/config.json", R"({"device_worknetfunc": true, "device_workvideo": false,)"
                                          R"( "devicename": "M-07", "serveraddr": "192.168.5.9",)"
                                          R"( "serverport": "10432"})");

        if (argc > 2)
            gLanguage = QString::fromLocal8Bit(argv[2]).toInt();

        NetworkSettingDialog dialog(nullptr);
        ExecAndCheck(&dialog, [&dialog] {
            QTest::qWait(1200);  // the link state and the rates are shown once a second
            ExpectOnScreen(QStringLiteral("network settings"), &dialog);
            ExpectWaysBack(QStringLiteral("network settings"), &dialog);
            Tap(dialog.deviceNameEdit);
            ExpectOnScreen(QStringLiteral("keyboard of the device ID"), gNumCharInput);
            gNumCharInput->HideUpdate();
            Tap(dialog.serverAddrEdit->octetEdits[0]);
            ExpectOnScreen(QStringLiteral("keypad of the server address"), gNumberInput);
            gNumberInput->HideUpdate();
            QTest::mouseClick(dialog.pingButton, Qt::LeftButton);
            QTest::qWait(300);
            ExpectOnScreen(QStringLiteral("ping output"), dialog.pingOutput);
        });

        stu_netinfo wired = NetworkManager::Instance()->CardInfoMap().value(QStringLiteral("enp2s0"));
        Network_CardItem_SetDia wiredCard(wired, nullptr);
        ExecAndCheck(&wiredCard, [&wiredCard] {
            ExpectOnScreen(QStringLiteral("wired card dialog"), &wiredCard);
            ExpectWaysBack(QStringLiteral("wired card dialog"), &wiredCard);
            Tap(wiredCard.dnsEdit->octetEdits[3]);
            ExpectOnScreen(QStringLiteral("keypad of the DNS address"), gNumberInput);
            gNumberInput->HideUpdate();
        });

        stu_netinfo wireless = NetworkManager::Instance()->CardInfoMap().value(QStringLiteral("wlp4s0"));
        Network_CardItem_SetDia wirelessCard(wireless, nullptr);
        ExecAndCheck(&wirelessCard, [&wirelessCard] {
            ExpectOnScreen(QStringLiteral("wireless card dialog"), &wirelessCard);
            Tap(wirelessCard.hotNameEdit);
            ExpectOnScreen(QStringLiteral("keyboard of the network name"), gNumCharInput);
            gNumCharInput->HideUpdate();
            ExpectWaysBack(QStringLiteral("wireless card dialog"), &wirelessCard);
        });
        NetworkManager::DestroyForTest();

    });
}
