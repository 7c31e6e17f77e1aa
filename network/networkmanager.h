#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

// One network card as the network-card script describes it. The pass
// phrase is carried in clear only because the script reads it so from the
// wireless card file; it is never logged or shown.
struct stu_netinfo {
    bool isdhcp = false;
    bool iswifi = false;
    QString name;
    QString address;
    QString netmask;
    QString gateway;
    QString mac;
    QString dns;
    QString status;
    QString describe;
    // Wireless cards only.
    bool use = true;
    QString hotname;
    QString passwd;
};
Q_DECLARE_METATYPE(stu_netinfo)

// The live state of one card, kept under its name.
struct NetCardState {
    // Bytes came in during the last traffic window, and the card was
    // reported running since.
    bool active = false;
    quint64 lastBytes = 0;
    quint64 currentBytes = 0;
    QString rateText = QStringLiteral("0 kb/s");
};

// The object's value under `key` into the field when it is a JSON string
// (a bool); a missing key or one of another type leaves the field.
void TakeJsonString(const QJsonObject& object, const char* key, QString* field);
void TakeJsonBool(const QJsonObject& object, const char* key, bool* field);

// The card record from a card object of the card files, and back. Keys of
// another JSON type than the record's field keep the field's default; the
// wireless keys are read and written only for a wireless card. A
// "describe_netplan" text is appended to the description in parentheses
// and never written back on its own.
stu_netinfo NetInfoFromJson(const QJsonObject& card);
QJsonObject NetInfoToJson(const stu_netinfo& card);

// The receive rate as a card row shows it: 512.00b/s, 1.50kb/s, 3.00mb/s.
QString RateText(float bytesPerSecond);

// Runs "python3 ./cnt_net/talmv20_upnetcard.py" from the working directory
// and waits for it, at most kNetcardScriptTimeoutMs; a script still running
// then is ended. Its exit status is not used.
constexpr int kNetcardScriptTimeoutMs = 120000;
void RunNetcardScript();

// Writes a card file: one object whose "netcard_info" lists the cards in
// ascending order of name, as an indented JSON document, whole or not at all
// (WriteWholeFile); `ownerOnly` for the file that holds the pass phrase.
QByteArray NetcardFileText(QList<stu_netinfo> cards);
bool WriteNetcardFile(const QString& path, const QList<stu_netinfo>& cards, bool ownerOnly);

// Where the manager finds the card files, the script's report and the
// kernel's traffic counters. Tests point it into a folder of their own.
struct NetCardPaths {
    QString wiredFile = QStringLiteral("/etc/netplan/netplan_prejson.txt");
    QString wifiFile = QStringLiteral("/etc/netplan/wifi_prejson.txt");
    QString reportFile = QStringLiteral("/etc/network/pyreport.txt");
    QString procNetDev = QStringLiteral("/proc/net/dev");
};

// The panel's network cards: the list of usable cards read from the card
// files that the network-card script writes, their link and traffic state
// while a network settings dialog is open, and the scan for wireless
// networks. One instance, made on first use and never destroyed; GUI thread.
class NetworkManager : public QObject {
    Q_OBJECT
public:
    static NetworkManager* Instance();

    // Runs the script when the wired card file is missing or `force` is
    // set (inside the wait dialog), then rebuilds `cards`: the cards of the
    // wired file that the kernel lists, then those of the wireless file not
    // yet taken, each name once. True when at least one card is usable.
    bool Reload(bool force);

    // One record per card of `cards`, by name.
    QMap<QString, stu_netinfo> CardInfoMap() const;

    // Stops the polls; with `on` polls the cards every intervalMs.
    void StartMonitor(bool on, int intervalMs);
    // One poll: UP and RUNNING from "ifconfig", and on every fifth poll
    // (the first included) the received bytes from the traffic counters.
    void PollState();

    // The networks the wireless card sees, scanned behind the wait dialog;
    // an empty name gives an empty list without a scan.
    QStringList ScanWifi(const QString& card);
    // The scan itself; runs on the thread pool while the wait dialog waits.
    void RunWifiScan();

    QJsonArray cards;
    QString message;
    QMap<QString, NetCardState> cardStates;
    int pollCount = 0;
    QString scanCard;
    QStringList essids;

    static const NetCardPaths& Paths();
    // Test-only: set before the manager is first made.
    static void SetPathsForTest(const NetCardPaths& paths);
    // Test-only: the next Instance() makes a fresh manager.
    static void DestroyForTest();

private:
    NetworkManager();

    QTimer* pollTimer = nullptr;
    // Cards whose traffic was read since monitoring started: the first
    // reading of a card in an opening of the dialog only sets its baseline.
    QSet<QString> countedCards;
};

extern NetworkManager* gNetworkManager;
