#include "networkmanager.h"

#include "ccomp_diawait.h"
#include "commandrunner.h"
#include "durablefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

NetworkManager* gNetworkManager = nullptr;

namespace {

const QString kNoCardMessage = QStringLiteral("无法找到网卡信息 请联系开发人员!!");
const QString kCardsChangedMessage = QStringLiteral("Warning: Number of nics Changed");

NetCardPaths& PathsStore()
{
    static NetCardPaths paths;
    return paths;
}

// The whole file, or nothing when it cannot be read.
QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The card names the kernel lists in its traffic counters, "lo" left out.
QStringList PresentCards(const QString& procNetDev)
{
    // The whole text is matched at once, so the line break before a name counts as its leading
    // white space and a name at the start of a line is found too.
    static const QRegularExpression kName(QStringLiteral("\\s+(\\S+):\\s+"));
    const QString text = QString::fromUtf8(ReadWhole(procNetDev));
    QStringList names;
    QRegularExpressionMatchIterator it = kName.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (name != QLatin1String("lo"))
            names << name;
    }
    return names;
}

}  // namespace

void TakeJsonString(const QJsonObject& object, const char* key, QString* field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        *field = value.toString();
}

void TakeJsonBool(const QJsonObject& object, const char* key, bool* field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isBool())
        *field = value.toBool();
}

stu_netinfo NetInfoFromJson(const QJsonObject& card)
{
    stu_netinfo info;
    TakeJsonString(card, "mac", &info.mac);
    TakeJsonString(card, "name", &info.name);
    TakeJsonString(card, "address", &info.address);
    TakeJsonString(card, "netmask", &info.netmask);
    TakeJsonString(card, "gateway", &info.gateway);
    TakeJsonString(card, "dns", &info.dns);
    TakeJsonBool(card, "isdhcp", &info.isdhcp);
    TakeJsonString(card, "describe", &info.describe);
    TakeJsonString(card, "status", &info.status);
    TakeJsonBool(card, "iswifi", &info.iswifi);
    // Must follow the reading of "describe", which it extends: "LAN" with the note "static"
    // becomes "LAN(static)".
    const QJsonValue netplanNote = card.value(QLatin1String("describe_netplan"));
    if (netplanNote.isString())
        info.describe += QLatin1Char('(') + netplanNote.toString() + QLatin1Char(')');
    if (info.iswifi) {
        TakeJsonBool(card, "use", &info.use);
        TakeJsonString(card, "hotname", &info.hotname);
        TakeJsonString(card, "passwd", &info.passwd);
    }
    return info;
}

QJsonObject NetInfoToJson(const stu_netinfo& card)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), card.name);
    object.insert(QStringLiteral("address"), card.address);
    object.insert(QStringLiteral("netmask"), card.netmask);
    object.insert(QStringLiteral("gateway"), card.gateway);
    object.insert(QStringLiteral("mac"), card.mac);
    object.insert(QStringLiteral("dns"), card.dns);
    object.insert(QStringLiteral("isdhcp"), card.isdhcp);
    object.insert(QStringLiteral("describe"), card.describe);
    object.insert(QStringLiteral("status"), card.status);
    object.insert(QStringLiteral("iswifi"), card.iswifi);
    if (card.iswifi) {
        object.insert(QStringLiteral("use"), card.use);
        object.insert(QStringLiteral("hotname"), card.hotname);
        object.insert(QStringLiteral("passwd"), card.passwd);
    }
    return object;
}

QString RateText(float bytesPerSecond)
{
    // The casts drop the fraction, so a unit is chosen once its value reaches 1. 2560 bytes are
    // 2.5 kb and give "2.50kb/s"; 1048575 bytes stay just below 1 mb and show as "1024.00kb/s".
    const float mb = bytesPerSecond / 1048576.0f;
    if (static_cast<qint64>(mb) > 0)
        return QString::number(mb, 'f', 2) + QStringLiteral("mb/s");
    const float kb = bytesPerSecond / 1024.0f;
    if (static_cast<qint64>(kb) == 0)
        return QString::number(bytesPerSecond, 'f', 2) + QStringLiteral("b/s");
    return QString::number(kb, 'f', 2) + QStringLiteral("kb/s");
}

void RunNetcardScript()
{
    CommandRunner::Instance().ExecuteWithin(QStringLiteral("python3"),
                                            {QStringLiteral("./cnt_net/talmv20_upnetcard.py")},
                                            kNetcardScriptTimeoutMs);
}

QByteArray NetcardFileText(QList<stu_netinfo> cards)
{
    // Sorts the function's own copy, so the caller's list keeps its order. Names compare as text:
    // "eth10" comes before "eth2".
    std::stable_sort(cards.begin(), cards.end(),
                     [](const stu_netinfo& a, const stu_netinfo& b) { return a.name < b.name; });
    QJsonArray list;
    for (const stu_netinfo& card : cards)
        list.append(NetInfoToJson(card));
    QJsonObject file;
    file.insert(QStringLiteral("netcard_info"), list);
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

bool WriteNetcardFile(const QString& path, const QList<stu_netinfo>& cards, bool ownerOnly)
{
    return WriteWholeFile(path, NetcardFileText(cards), ownerOnly);
}

NetworkManager* NetworkManager::Instance()
{
    if (!gNetworkManager)
        gNetworkManager = new NetworkManager;
    return gNetworkManager;
}

NetworkManager::NetworkManager()
{
    Reload(false);
}

const NetCardPaths& NetworkManager::Paths()
{
    return PathsStore();
}

void NetworkManager::SetPathsForTest(const NetCardPaths& paths)
{
    PathsStore() = paths;
}

void NetworkManager::DestroyForTest()
{
    delete gNetworkManager;
    gNetworkManager = nullptr;
}

bool NetworkManager::Reload(bool force)
{
    const NetCardPaths& paths = Paths();
    message.clear();
    if (force || !QFileInfo::exists(paths.wiredFile)) {
        CComp_DiaWait wait(RunNetcardScript, nullptr);
        wait.exec();
        // The file's presence decides, not the script's success: after a forced run that wrote
        // nothing, an earlier file is still used. Returning here leaves `cards` as it was.
        if (!QFileInfo::exists(paths.wiredFile)) {
            message = kNoCardMessage;
            return false;
        }
    }
    const QByteArray wiredText = ReadWhole(paths.wiredFile);
    QStringList present = PresentCards(paths.procNetDev);

    cards = QJsonArray();
    const QJsonValue wired = QJsonDocument::fromJson(wiredText).object().value(QStringLiteral("netcard_info"));
    if (wired.isArray()) {
        for (const QJsonValue& card : wired.toArray()) {
            // Each match uses up its name in `present`, which keeps every name unique across both
            // files. With eth0 and wlan0 present and a wired file listing eth0 and eth1, eth0 is
            // kept, wlan0 remains for the wireless file, and eth1 only sets the warning. A second
            // eth0 entry would count as changed too.
            if (present.removeOne(card.toObject().value(QStringLiteral("name")).toString()))
                cards.append(card);
            else
                message = kCardsChangedMessage;
        }
    }
    // Only wired cards are in the list at this point. With none matched, the reload ends before
    // the wireless file is read.
    if (cards.isEmpty()) {
        QFile::remove(paths.reportFile);
        message = kNoCardMessage;
        return false;
    }

    // The wireless file is optional: a missing one reads as empty text, which is a parse error and
    // adds no cards. Unmatched wireless entries are dropped without a message.
    QJsonParseError error{};
    const QJsonDocument wifi = QJsonDocument::fromJson(ReadWhole(paths.wifiFile), &error);
    const QJsonValue wifiCards = wifi.object().value(QStringLiteral("netcard_info"));
    if (error.error == QJsonParseError::NoError && wifiCards.isArray()) {
        for (const QJsonValue& card : wifiCards.toArray()) {
            const QJsonObject object = card.toObject();
            if (present.removeOne(object.value(QStringLiteral("name")).toString()))
                cards.append(object);
        }
    }
    return true;
}

QMap<QString, stu_netinfo> NetworkManager::CardInfoMap() const
{
    QMap<QString, stu_netinfo> map;
    for (const QJsonValue& card : cards) {
        const stu_netinfo info = NetInfoFromJson(card.toObject());
        map.insert(info.name, info);
    }
    return map;
}

void NetworkManager::StartMonitor(bool on, int intervalMs)
{
    // With the counters reset, the first poll reads the traffic and takes new baselines.
    // `cardStates` is kept, so the last known rates remain until measured again.
    pollCount = 0;
    countedCards.clear();
    if (pollTimer) {
        pollTimer->stop();
        pollTimer->deleteLater();
        pollTimer = nullptr;
    }
    if (!on)
        return;
    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &NetworkManager::PollState);
    pollTimer->start(intervalMs);
}

void NetworkManager::PollState()
{
    // "ifconfig" of net-tools 2.10 (Debian 12) heads a card's block with
    // "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500"; the
    // older one of the panel with "eth0      Link encap:Ethernet ..." and
    // gives the flags on a line of their own, "UP BROADCAST RUNNING
    // MULTICAST  MTU:1500  Metric:1". Either way a card is followed when
    // its flags begin with UP and BROADCAST.
    static const QRegularExpression kUpCard(QStringLiteral("^(\\S+):\\s+flags=\\S+<UP,BROADCAST,\\S+>\\s+.*"));
    static const QRegularExpression kOlderCard(QStringLiteral("^(\\S+)\\s+Link encap:"));
    static const QRegularExpression kOlderUp(QStringLiteral("^\\s+UP BROADCAST\\b"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression kTraffic(QStringLiteral("^\\s*(\\S+):\\s+(\\d+)\\s+./*"));

    QByteArray output;
    // A slow "ifconfig" holds up the screen no longer than this; the poll
    // takes what it printed so far.
    CommandRunner::Instance().Capture(QStringLiteral("ifconfig"), {}, 200, &output);
    const QStringList blocks = QString::fromUtf8(output).split(QStringLiteral("\n\n"));
    for (const QString& block : blocks) {
        QRegularExpressionMatch match = kUpCard.match(block);
        if (!match.hasMatch()) {
            match = kOlderCard.match(block);
            if (!match.hasMatch() || !kOlderUp.match(block).hasMatch())
                continue;
        }
        NetCardState& state = cardStates[match.captured(1)];
        if (!block.contains(QLatin1String("RUNNING")))
            state.active = false;
    }

    if (pollCount++ % 5 != 0)
        return;
    QFile counters(Paths().procNetDev);
    if (!counters.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(counters.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = kTraffic.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        auto entry = cardStates.find(name);
        if (name == QLatin1String("lo") || entry == cardStates.end())
            continue;
        bool isNumber = false;
        const quint64 received = match.captured(2).toULongLong(&isNumber);
        if (!isNumber)
            continue;
        NetCardState& state = entry.value();
        // The first reading of a card since monitoring started, and one
        // whose count went down (the counters were reset), give no window to
        // measure: they only set the baseline and keep the shown rate.
        const bool baseline = !countedCards.contains(name) || received < state.lastBytes;
        countedCards.insert(name);
        if (!baseline) {
            const float rate = static_cast<float>(received - state.lastBytes) / 2.5f;
            state.active = rate != 0.0f;
            state.rateText = RateText(rate);
        }
        state.lastBytes = received;
        state.currentBytes = received;
    }
}

QStringList NetworkManager::ScanWifi(const QString& card)
{
    essids.clear();
    scanCard = card;
    if (!card.isEmpty()) {
        // The scan takes its card from `scanCard` and leaves its result in `essids`, so both are
        // set before the wait begins and the list is read after it ends.
        CComp_DiaWait wait([this] { RunWifiScan(); }, nullptr);
        wait.exec();
    }
    return essids;
}

void NetworkManager::RunWifiScan()
{
    static const QRegularExpression kEssid(QStringLiteral("\\sESSID:\""));
    QByteArray output;
    CommandRunner::Instance().Capture(QStringLiteral("iwlist"), {scanCard, QStringLiteral("scan")}, 30000, &output);
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = kEssid.match(line);
        if (!match.hasMatch())
            continue;
        // The match ends with the opening quote, and the last quote on the line closes the name,
        // so quotes inside a name are kept. In a line of two spaces and ESSID:"Lab", open is 8 and
        // close is 12, and the three characters from 9 are the name.
        const int open = match.capturedEnd() - 1;
        const int close = line.lastIndexOf(QLatin1Char('"'));
        const QString name = line.mid(open + 1, close - open - 1);
        // Without a closing quote both positions are equal and the line is dropped. Hidden
        // networks with an empty name are skipped, and several access points sharing a name are
        // listed once.
        if (close > open && !name.isEmpty() && !essids.contains(name))
            essids << name;
    }
}
