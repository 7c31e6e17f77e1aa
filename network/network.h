#pragma once

#include "roiresultrecord.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>

class QTimer;

// The client of the local networking program. One instance, made by main
// at start-up; it reads its switches from "cnt_net/config.json" and starts
// or stops the networking program and the video service accordingly.
class CLS_NETMN : public QObject {
    Q_OBJECT
public:
    CLS_NETMN();

    // (Re)starts or stops everything according to the switches.
    void RestartService();

    // 1 when reports can be sent; -1 networking off, -2 not connected or
    // nothing heard for 8000 ms, -3 server link not reported, -4 not
    // registered. Any thread may ask.
    int LinkState() const;

    bool NetFunctionOn() const { return netFunctionOn; }
    bool VideoOn() const { return videoOn; }

    QTimer* supervisionTimer = nullptr;

    // A saved result picture: info's "camera", "detect" and "result", the
    // picture's path as "alarmpic_path" and the current alarm's "uuid", to
    // "/inline/bymain/alarmpicture" while LinkState() is 1; dropped
    // otherwise. Called from the result-image thread.
    void SendAlarmPicture(const QJsonObject& info, const QString& picturePath);

    // One operation record ("recordtime", "recordpassword", "remarks") to
    // "/inline/bymain/recordoperate" while LinkState() is 1; dropped
    // otherwise.
    void SendRecordOperate(const QJsonObject& record);

    // The cycle's event reports; each is dropped unless LinkState() is 1.
    // An NG alarm of `step` starts: a new alarm identifier.
    void SendAlarmStart(int step);
    // How camera `camera` (from 0) had its alarm cleared, by result code.
    void AppendClearRemark(int camera, int code);
    // The end of a cleared alarm (alarmState 2).
    void SendAlarmFinish();
    // The end of a detection step with the per-ROI results collected since
    // the last report; the results are emptied.
    void SendDetectOnceInfo(bool result);
    // 0 no alarm, 1 alarm start reported, 2 cleared and its end not yet
    // reported. GUI thread.
    int alarmState = 0;
    QString clearMethod;

    // A request waiting for the link to send it.
    struct PendingRequest {
        QString path;
        QJsonObject body;
    };
    int PendingRequestCount() const;

    // Per-ROI results of the detection runs, appended by the engine while
    // LinkState() is 1 and sent as "detectonceinfo". GUI thread only.
    QList<RoiResultRecord> roiResults;

private:
    std::atomic<bool> netFunctionOn{false};
    std::atomic<bool> videoOn{false};

    // Appended from the GUI and the result-image thread.
    mutable QMutex pendingLock;
    QList<PendingRequest> pendingRequests;
    // Identifier of the current alarm; read by the result-image thread.
    mutable QMutex alarmUuidLock;
    QString alarmUuid;
};

// The one networking client; whoever finds it null makes it.
extern CLS_NETMN* gNetClient;
// The client, made on first use.
CLS_NETMN* NetClient();

// One key of "cnt_net/config.json" below the working directory, converted
// from JSON; an invalid variant when the file cannot be read or parsed or
// lacks the key. The file is read again at every call.
QVariant ReadNetConfigValue(const QString& key);
