#include "network.h"

#include "commandrunner.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <initializer_list>
#include <QTimer>

CLS_NETMN* gNetClient = nullptr;

CLS_NETMN* NetClient()
{
    if (!gNetClient)
        gNetClient = new CLS_NETMN;
    return gNetClient;
}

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

void CLS_NETMN::SendAlarmStart(int step)
{
    if (LinkState() != 1)
        return;
    QString uuid;
    QFile file(QStringLiteral("/proc/sys/kernel/random/uuid"));
    if (file.open(QIODevice::ReadOnly))
        uuid = QString::fromLatin1(file.readAll()).remove(QLatin1Char('\n'));
    else
        uuid = QString::number(QDateTime::currentMSecsSinceEpoch());
    {
        QMutexLocker lock(&alarmUuidLock);
        alarmUuid = uuid;
    }
    clearMethod.clear();
    alarmState = 1;
    QMutexLocker lock(&pendingLock);
    pendingRequests.append({QStringLiteral("/inline/bymain/alarm_starttiming"),
                            QJsonObject{{"alarm_detect", step}, {"uuid", uuid}}});
}

void CLS_NETMN::AppendClearRemark(int camera, int code)
{
    if (LinkState() != 1) {
        clearMethod.clear();
        return;
    }
    static const char* const kRemarks[] = {"不检测此模解除", "添加为模板解除", "重新检测切换到模腔检测",
                                           "进行重检检测", "重检检测OK"};
    const QString how = code >= 4 && code <= 8 ? QString::fromUtf8(kRemarks[code - 4]) : QStringLiteral("unknow");
    clearMethod += QStringLiteral(" 相机%1:").arg(camera + 1) + how;
}

void CLS_NETMN::SendAlarmFinish()
{
    if (LinkState() != 1 || alarmState != 2)
        return;
    alarmState = 0;
    QString uuid;
    {
        QMutexLocker lock(&alarmUuidLock);
        uuid = alarmUuid;
    }
    QMutexLocker lock(&pendingLock);
    pendingRequests.append({QStringLiteral("/inline/bymain/alarm_finishtiming"),
                            QJsonObject{{"clear_method", clearMethod}, {"uuid", uuid}}});
}

void CLS_NETMN::SendDetectOnceInfo(bool result)
{
    if (LinkState() < 0) {
        roiResults.clear();
        return;
    }
    if (LinkState() != 1)
        return;
    QMap<QString, QJsonArray> groups;
    for (const RoiResultRecord& r : qAsConst(roiResults))
        groups[QStringLiteral("%1;%2").arg(r.camera).arg(r.detect)].append(
            QJsonObject{{"roi_id", r.roiId},
                        {"algorithm_type", r.algorithmType},
                        {"algorithm_result", r.algorithmResult},
                        {"algorithm_premin", r.algorithmPremin},
                        {"algorithm_premax", r.algorithmPremax},
                        {"is_alarm", r.okFlag}});
    QJsonArray detail;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char(';'));
        detail.append(QJsonObject{{"camera", parts.value(0).toInt()},
                                  {"detect", parts.value(1).toInt()},
                                  {"roi_detail", it.value()}});
    }
    roiResults.clear();
    QMutexLocker lock(&pendingLock);
    pendingRequests.append(
        {QStringLiteral("/inline/bymain/detectonceinfo"), QJsonObject{{"result", result}, {"detect_detail", detail}}});
}

int CLS_NETMN::PendingRequestCount() const
{
    QMutexLocker lock(&pendingLock);
    return pendingRequests.size();
}
