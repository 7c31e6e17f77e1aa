#include "network.h"

#include "commandrunner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <initializer_list>
#include <QTimer>

CLS_NETMN* gNetClient = nullptr;

QVariant ReadNetConfigValue(const QString& key)
{
    QFile file(QStringLiteral("cnt_net/config.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QVariant();
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || !doc.object().contains(key))
        return QVariant();
    return doc.object().value(key).toVariant();
}

CLS_NETMN::CLS_NETMN()
{
    supervisionTimer = new QTimer(this);
    supervisionTimer->setInterval(1000);

    // Only a JSON boolean switches a function on.
    const QVariant net = ReadNetConfigValue(QStringLiteral("device_worknetfunc"));
    if (net.userType() == QMetaType::Bool)
        netFunctionOn = net.toBool();
    const QVariant video = ReadNetConfigValue(QStringLiteral("device_workvideo"));
    if (video.userType() == QMetaType::Bool)
        videoOn = video.toBool();
}

void CLS_NETMN::RestartService()
{
    if (netFunctionOn)
        return;  // starting the networking program and its link: not in this build yet

    CommandRunner& run = CommandRunner::Instance();
    run.Execute(QStringLiteral("killall"), {QStringLiteral("-9"), QStringLiteral("pynet_monitor")});
    run.Execute(QStringLiteral("killall"), {QStringLiteral("-9"), QStringLiteral("hls_avmn")});
    supervisionTimer->stop();
}

int CLS_NETMN::LinkState() const
{
    if (!netFunctionOn)
        return -1;
    return -2;
}

namespace {

// The caller's values of these keys, unchanged; a key it left out goes out
// as null.
QJsonObject CopiedKeys(const QJsonObject& from, std::initializer_list<const char*> keys)
{
    QJsonObject body;
    for (const char* key : keys) {
        const QString name = QLatin1String(key);
        body.insert(name, from.contains(name) ? from.value(name) : QJsonValue(QJsonValue::Null));
    }
    return body;
}

}  // namespace

void CLS_NETMN::SendAlarmPicture(const QJsonObject& info, const QString& picturePath)
{
    if (LinkState() != 1)
        return;
    QJsonObject body = CopiedKeys(info, {"camera", "detect", "result"});
    body.insert(QStringLiteral("alarmpic_path"), picturePath);
    {
        QMutexLocker lock(&alarmUuidLock);
        body.insert(QStringLiteral("uuid"), alarmUuid);
    }
    QMutexLocker lock(&pendingLock);
    pendingRequests.append({QStringLiteral("/inline/bymain/alarmpicture"), body});
}

void CLS_NETMN::SendRecordOperate(const QJsonObject& record)
{
    if (LinkState() != 1)
        return;
    const QJsonObject body = CopiedKeys(record, {"recordtime", "recordpassword", "remarks"});
    QMutexLocker lock(&pendingLock);
    pendingRequests.append({QStringLiteral("/inline/bymain/recordoperate"), body});
}

int CLS_NETMN::PendingRequestCount() const
{
    QMutexLocker lock(&pendingLock);
    return pendingRequests.size();
}
