#pragma once

#include "cls_netmn_reactor.h"
#include "roiresultrecord.h"
#include "scformdata_net.h"
#include "videomem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

class QTimer;
class VideoThread;

// The client of the local networking program. One instance, made by main
// at start-up and never deleted. It reads its switches from
// "cnt_net/config.json", starts, supervises and stops the networking
// program, keeps the link alive with a heartbeat every third second, turns
// the heartbeat answers into a link state, sets the clock from the
// monitoring server once at start, sends the cycle's event reports, and
// offers the screen as video through shared memory.
class CLS_NETMN : public QObject {
    Q_OBJECT
public:
    CLS_NETMN();
    // Stops the link and the video thread, waiting for it to end (the
    // program never deletes its client; tests do).
    ~CLS_NETMN() override;

    // 1 when reports can be sent; -1 networking off, -2 not connected or
    // nothing heard for 8000 ms, -3 server link not reported, -4 not
    // registered. Any thread may ask.
    int LinkState() const;

    bool NetFunctionOn() const { return netFunctionOn; }
    bool VideoOn() const { return videoOn; }
    // Stores both switches; nothing else. RestartService applies them.
    void SetWorkFlags(bool netFunctionOn, bool videoOn);

    // With networking on: stops any running networking program and video
    // service, starts the networking program, restarts the link, makes the
    // video memory again, starts the video thread and announces the memory
    // (with video on), and arms the 1 s supervision. With networking off:
    // stops both programs, the supervision, the link and the video thread,
    // and removes the video memory. Networking on with video off also
    // stops the video thread and removes the memory of an earlier start.
    void RestartService();

    // --- Screen video (GUI thread). ---
    // Empties the table and makes `camera`'s entry: a segment of
    // width * height * 3 / 2 bytes and its semaphore, set to 1 (free).
    void CreateVideoMemory(int camera, int width, int height);
    // Removes every entry's segment and semaphore that were made, with
    // "ipcrm -m" and "ipcrm -s", in ascending source id, and empties the table: the
    // identifiers may be given to other programs' objects from then on.
    void ReleaseVideoMemory();
    // Stops and drops the video thread, if any; with `on` a new one over a
    // copy of the table then publishes it.
    void StartVideo(bool on);
    // "/inline/bymain/offervideomem": every entry's ids, frame size and
    // rate. Sent whatever the link state; the link drops it unconnected.
    void SendOfferVideoMem();

    // One heartbeat: camera count, device state and the video switch.
    void SendHeartbeat();
    // The heartbeat's answer: its "result" object's "cntserver" and
    // "register" booleans become the server and registration flags.
    void OnHeartbeatResponse(const QString& body);

    // --- Event reports. Each is dropped unless LinkState() is 1. ---
    // An NG alarm of `step` starts: a new alarm identifier.
    void SendAlarmStart(int step);
    // A result picture written (info's "camera", "detect", "result") with
    // the current alarm's identifier. Called from the result-image thread.
    void SendAlarmPicture(const QJsonObject& info, const QString& picturePath);
    // How camera `camera` (from 0) had its alarm cleared, by result code.
    // With the link down the remark is cleared instead.
    void AppendClearRemark(int camera, int code);
    // The end of a cleared alarm (alarmState 2). While the link is down the
    // end waits for the first evaluation after it is back. An alarm whose
    // start was never sent has its end dropped, never reported under
    // another alarm's identifier.
    void SendAlarmFinish();
    // One operation record ("recordtime", "recordpassword", "remarks").
    void SendRecordOperate(const QJsonObject& record);
    // The end of a detection step with the per-ROI results collected since
    // the last report, grouped by camera and step; the results are
    // emptied, also when the link is down and nothing is sent.
    void SendDetectOnceInfo(bool result);
    // Makes a new alarm identifier from the kernel's random uuid (the time
    // in milliseconds when that cannot be read), clears the remark and
    // marks the alarm as started.
    void NewAlarmUuid();
    QString AlarmUuid() const;

    // Per-ROI results of the detection runs, appended by the engine while
    // LinkState() is 1 and sent with the next step report. GUI thread.
    QList<RoiResultRecord> roiResults;
    // How the current alarm was cleared, as accumulated. GUI thread.
    QString clearMethod;
    // 0 no alarm, 1 alarm start reported, 2 cleared and its end not yet
    // reported. The evaluation sets 2 when it clears an alarm. GUI thread.
    int alarmState = 0;

    CLS_NETMN_Reactor* reactor = nullptr;
    // Drives the supervision; started by RestartService with networking on.
    QTimer* supervisionTimer = nullptr;

    // The screen video's memory, by source id (only 0, the screen, is made).
    VideoMemoryTable videoMemory;
    // Fills the video memory; null while there is no video.
    QSharedPointer<VideoThread> videoThread;

    // Test-only: where the alarm identifier is read from.
    void SetUuidPathForTest(const QString& path) { uuidPath_ = path; }

public slots:
    // An incoming message: handled by the handler of its path, if any.
    void ActionRecvHandle(bool isResponse, SCFormData_NET formdata);
    // Every second: heartbeats while the link is fresh, otherwise a
    // reconnection and, when that fails on a stale link, a restart of the
    // networking program.
    void OnSupervisionTick();

private:
    // One message in the shared form: the body as an indented JSON document
    // with its keys in ascending order.
    void SendMessage(const QString& path, const QJsonObject& body);
    // The screen video's share of a restart with video on, and of a stop.
    void RestartVideo();
    void StopVideo();
    // Drops a stopped video thread: at once when it has ended, otherwise
    // once it has.
    void DropVideoThread(VideoThread* thread);

    QMap<QString, std::function<void(const QString&)>> handlers;
    std::atomic<bool> netFunctionOn{false};
    std::atomic<bool> videoOn{false};
    std::atomic<bool> serverConnected{false};
    std::atomic<bool> registered{false};

    // Read by the result-image thread, written by the GUI thread.
    mutable QMutex alarmUuidLock;
    QString alarmUuid;
    // The alarm now current was raised while the link was down: its start
    // was not sent, so its end must not be either.
    bool alarmStartUnsent = false;

    QString uuidPath_ = QStringLiteral("/proc/sys/kernel/random/uuid");

    // Stopped video threads that had not ended within their 100 ms.
    QList<QPointer<VideoThread>> endingVideoThreads;
};

// The one networking client; whoever finds it null makes it.
extern CLS_NETMN* gNetClient;
// The client, made on first use.
CLS_NETMN* NetClient();

// Supervision ticks that found the link fresh since the process started.
extern quint64 gSupervisionTicks;

// The networking values' file, below the working directory.
extern const QString kNetConfigFile;
// Its object, read afresh at every call; empty when the file cannot be read
// or parsed or holds no object.
QJsonObject ReadNetConfig();
// One of its keys converted from JSON; an invalid variant when the file
// cannot be read or parsed or lacks the key.
QVariant ReadNetConfigValue(const QString& key);

// Sets the system clock from the monitoring server named by "serveraddr"
// and "serverport": a GET of "/qeltrov38/api/time" answered within 1000 ms
// with a plausible time runs "date -s" and "hwclock --systohc". Anything
// else leaves the clock alone.
void SyncTimeFromServer();

// The "date -s" text ("yyyyMMdd hh:mm:ss", local time) of a time answer
// whose "result"."time" is a number of milliseconds since the epoch
// between 2020 and 2100; empty for any other answer.
QString ClockTextFromTimeAnswer(const QByteArray& body);

// The machine state the heartbeat reports for the main window's display
// state (1 OK shown, 2 NG alarm shown, 3 area setting) or, when none of
// those, its run state (1 running, 2 training, 3 stopped).
QString DeviceStateText(int displayState, int runState);
