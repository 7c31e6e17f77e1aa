// The event reports of the machine cycle to the networking program.

#include "network.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QMutexLocker>

#include <initializer_list>

namespace {

// The caller's values of these keys, unchanged; a key it left out goes out
// as null.
QJsonObject CopiedKeys(const QJsonObject& from, std::initializer_list<const char*> keys)
{
    QJsonObject body;
    for (const char* key : keys) {
        const QString name = QLatin1String(key);
        // Null is inserted explicitly, because value() gives Undefined for an absent key and
        // inserting Undefined would leave the key out.
        body.insert(name, from.contains(name) ? from.value(name) : QJsonValue(QJsonValue::Null));
    }
    return body;
}

}  // namespace

QString CLS_NETMN::AlarmUuid() const
{
    QMutexLocker lock(&alarmUuidLock);
    return alarmUuid;
}

// Starts a new alarm: fresh identifier, no remarks, state 1. The lock is not held while the file
// is read, so AlarmUuid does not wait for the disk but can return an empty text meanwhile.
void CLS_NETMN::NewAlarmUuid()
{
    {
        QMutexLocker lock(&alarmUuidLock);
        alarmUuid.clear();
    }
    QString uuid;
    QFile file(uuidPath_);
    // If the file cannot be opened, the current time in milliseconds serves as the identifier.
    if (file.open(QIODevice::ReadOnly))
        uuid = QString::fromLatin1(file.readAll()).remove(QLatin1Char('\n'));
    else
        uuid = QString::number(QDateTime::currentMSecsSinceEpoch());
    {
        QMutexLocker lock(&alarmUuidLock);
        alarmUuid = uuid;
    }
    clearMethod.clear();
    // SendAlarmFinish does nothing in this state; it acts only in state 2.
    alarmState = 1;
}

void CLS_NETMN::SendAlarmStart(int step)
{
    if (LinkState() != 1) {
        // Nothing is sent for this alarm; an end still owed for an earlier
        // one (cleared, not yet reported) keeps its own identifier.
        if (alarmState != 2)
            alarmStartUnsent = true;
        return;
    }
    alarmStartUnsent = false;
    // Must come before the message is built, or it would carry the previous alarm's identifier.
    NewAlarmUuid();
    SendMessage(QStringLiteral("/inline/bymain/alarm_starttiming"),
                QJsonObject{{"alarm_detect", step}, {"uuid", AlarmUuid()}});
}

void CLS_NETMN::SendAlarmPicture(const QJsonObject& info, const QString& picturePath)
{
    if (LinkState() != 1)
        return;
    QJsonObject body = CopiedKeys(info, {"camera", "detect", "result"});
    body.insert(QStringLiteral("alarmpic_path"), picturePath);
    // The identifier ties the picture to the alarm started last.
    body.insert(QStringLiteral("uuid"), AlarmUuid());
    SendMessage(QStringLiteral("/inline/bymain/alarmpicture"), body);
}

void CLS_NETMN::AppendClearRemark(int camera, int code)
{
    if (LinkState() != 1) {
        // A link that is down drops the remarks collected so far, not just this one.
        clearMethod.clear();
        return;
    }
    static const char* const kRemarks[] = {"不检测此模解除", "添加为模板解除", "重新检测切换到模腔检测",
                                           "进行重检检测", "重检检测OK"};
    // Codes 4 to 8 map to entries 0 to 4, so camera 0 with code 5 appends camera number 1 and the
    // second remark.
    const QString how = code >= 4 && code <= 8 ? QString::fromUtf8(kRemarks[code - 4]) : QStringLiteral("unknow");
    clearMethod += QStringLiteral(" 相机%1:").arg(camera + 1) + how;
}

void CLS_NETMN::SendAlarmFinish()
{
    if (LinkState() != 1 || alarmState != 2)
        return;
    // Leaving state 2 before anything else means that one alarm end is handled only once.
    alarmState = 0;
    // An alarm whose start was not sent ends silently; a finish would carry the identifier of an
    // earlier alarm.
    if (alarmStartUnsent) {
        alarmStartUnsent = false;
        return;
    }
    SendMessage(QStringLiteral("/inline/bymain/alarm_finishtiming"),
                QJsonObject{{"clear_method", clearMethod}, {"uuid", AlarmUuid()}});
}

void CLS_NETMN::SendRecordOperate(const QJsonObject& record)
{
    if (LinkState() != 1)
        return;
    SendMessage(QStringLiteral("/inline/bymain/recordoperate"),
                CopiedKeys(record, {"recordtime", "recordpassword", "remarks"}));
}

void CLS_NETMN::SendDetectOnceInfo(bool result)
{
    // Unlike the other reports, this one stops only at a negative link state; 0 still goes on to
    // SendMessage. The results are dropped so that they do not pile up.
    if (LinkState() < 0) {
        roiResults.clear();
        return;
    }
    // Grouped by "camera;step", the groups in ascending text order, each
    // in the order its results were added.
    QMap<QString, QJsonArray> groups;
    // Text order puts "10;0" before "2;0".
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
        // Splits the key back into its numbers: "2;5" gives camera 2 and step 5.
        const QStringList parts = it.key().split(QLatin1Char(';'));
        detail.append(QJsonObject{{"camera", parts.value(0).toInt()},
                                  {"detect", parts.value(1).toInt()},
                                  {"roi_detail", it.value()}});
    }
    // Emptied once grouped, so the next report holds only results added after this one.
    roiResults.clear();
    SendMessage(QStringLiteral("/inline/bymain/detectonceinfo"),
                QJsonObject{{"result", result}, {"detect_detail", detail}});
}
