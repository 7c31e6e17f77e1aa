#include "cameradiscovery.h"

#include "accesssettings.h"
#include "cameraglobals.h"
#include "camerahost.h"
#include "cammerwidgetbase.h"
#include "commandrunner.h"
#include "gigeaddressing.h"
#include "globals.h"
#include "hcnetsdk.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "systemparam.h"
#include "warnbox.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// Given to the SDK as the room in gMvDevices, so it must not exceed that array's 12 elements.
constexpr int kMindRoom = 12;
constexpr int kWaitAfterReaddressMs = 6000;
constexpr unsigned short kNetPort = 8000;
constexpr int kLostRecordRow = 332;
constexpr int kLostMessageRow = 39;

QString gInputDevicesPath = QStringLiteral("/proc/bus/input/devices");
const DiscoverySeams* gSeams = nullptr;

// Per camera: its device came back but it did not reopen, and that loss is
// already in the record; cleared once every camera is open again.
bool gReopenFailureRecorded[8] = {};
// Per camera: lost while its device stayed present, for want of frames; it
// is back only once a frame comes again.
bool gLostForSilence[8] = {};

void Record(const QString& text)
{
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(text);
}

QString Text(int row) { return gLangText[row][ValidLanguage(gLanguage)]; }

// The source need not be terminated: at most maxBytes are read and at most N - 1 kept, and the
// result is always terminated. A 16-byte address field thus holds 15 characters, and longer text
// is cut.
template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t maxBytes)
{
    const size_t n = std::min<size_t>(qstrnlen(from, static_cast<uint>(maxBytes)), N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

int AutoAssignMindVisionIps()
{
    return gSeams && gSeams->autoAssignGigeCameraIps ? gSeams->autoAssignGigeCameraIps() : AutoAssignGigeCameraIps();
}

int FixHikrobotIps()
{
    return gSeams && gSeams->fixHikGigeCameraIps ? gSeams->fixHikGigeCameraIps() : FixHikGigeCameraIps();
}

void Pause(int milliseconds)
{
    if (gSeams && gSeams->pause)
        gSeams->pause(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

// Devices of the Hikrobot family: made by Hikrobot or sold under GEV.
QVector<MvsDeviceInfo> ListHikrobotDevices()
{
    QVector<MvsDeviceInfo> accepted;
    MvsDeviceList list{};
    if (MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &list) != kMvsOk)
        return accepted;
    for (unsigned i = 0; i < list.deviceCount; ++i)
        if (IsHikrobotMaker(*list.devices[i]))
            accepted.append(*list.devices[i]);
    return accepted;
}

int EnumerateMindDevices()
{
    // Goes in as the capacity and comes back as the number found; a failed call counts as no
    // devices.
    int count = kMindRoom;
    return CameraEnumerateDevice(gMvDevices, &count) == kMindStatusOk ? count : 0;
}

// How many devices of the family answer now. Refills gMvDevices for
// MindVision and, with rebuildMvs, gMvsDevices for Hikrobot.
int CountFamilyNow(int cameraType, bool stalled, bool rebuildMvs)
{
    switch (cameraType) {
    case CamMindVision:
        return EnumerateMindDevices();
    case CamHikrobot: {
        const QVector<MvsDeviceInfo> devices = ListHikrobotDevices();
        // Only a restart replaces the shared list. A loss check just counts, so the list that
        // sdkIndex refers to stays as it was.
        if (rebuildMvs)
            gMvsDevices = devices;
        return devices.size();
    }
    case CamNetDvr: {
        // The entries are thrown away, but the search still logs in to the cameras again and
        // refreshes gLocalIpTable.
        QVector<CameraEntry> scratch;
        int count = 0;
        FindNetworkCameras(&scratch, &count);
        return count;
    }
    case CamCapture:
        // A capture device delivers nothing when it is gone, and the table
        // may still list it for a while.
        return stalled ? 0 : CountUsbWebcams();
    default:
        return 0;
    }
}

// The entries and counts are allocated here and freed by EnumerateCameras on its next run. A
// family without devices gets no count, so CountCamerasOfType gives 0 for it and a restart does
// not recount it.
void AppendFamily(int cameraType, const QVector<CameraEntry>& found)
{
    for (const CameraEntry& entry : found)
        gCamEntries.append(new CameraEntry(entry));
    if (!found.isEmpty())
        gCamTypeCounts.append(new CameraTypeCount{cameraType, found.size()});
}

void EnumerateNetCameras()
{
    QVector<CameraEntry> found;
    int count = 0;
    FindNetworkCameras(&found, &count);
    NET_DVR_SetLogToFile(3, "./sdkLog1", false);
    NET_DVR_SetLogPrint(true);
    AppendFamily(CamNetDvr, found);
    InitNetCameraResolutionMap();
}

// Appends the family's devices 0..count-1 with their serials, and its count.
template <typename Serial>
void AppendDevices(int cameraType, int count, Serial serialOf)
{
    QVector<CameraEntry> found;
    for (int i = 0; i < count; ++i) {
        CameraEntry entry;
        // The position in the family's own list, which stays valid when gCamEntries is reordered
        // by serial.
        entry.sdkIndex = i;
        entry.cameraType = cameraType;
        const QByteArray serial = serialOf(i);
        CopyText(entry.serial, serial.constData(), static_cast<size_t>(serial.size()));
        found.append(entry);
    }
    AppendFamily(cameraType, found);
}

void EnumerateHikrobot()
{
    // Done before listing, so the list is read after the addresses were changed. The result is not
    // used, and no pause follows as it does for MindVision.
    FixHikrobotIps();
    gMvsDevices = ListHikrobotDevices();
    AppendDevices(CamHikrobot, gMvsDevices.size(), [](int j) {
        const MvsDeviceInfo& d = gMvsDevices[j];
        return QByteArray(d.serialNumber, static_cast<int>(qstrnlen(d.serialNumber, sizeof d.serialNumber)));
    });
}

void EnumerateMindVision()
{
    // Re-addressed cameras restart on their new address before they answer.
    if (AutoAssignMindVisionIps() > 0)
        Pause(kWaitAfterReaddressMs);
    AppendDevices(CamMindVision, EnumerateMindDevices(), [](int i) {
        const MindDeviceRecord& d = gMvDevices[i];
        return QByteArray(d.serial, static_cast<int>(qstrnlen(d.serial, sizeof d.serial)));
    });
}

void EnumerateCaptureDevices()
{
    // Shorter than any serial the store keeps, so never bound to a slot.
    AppendDevices(CamCapture, CountUsbWebcams(), [](int i) { return "webcam" + QByteArray::number(i); });
}

// Null for an index outside the views in use or while no host is registered; callers test the
// result instead of the index.
CammerWidgetBase* View(int camera)
{
    if (!gCameraHost || camera < 0 || camera >= 8 || camera >= gCameraCount)
        return nullptr;
    return gCameraHost->cammerWidgets[camera];
}

// The camera is lost: recorded (when `record`), the clamp held unless
// detection is stopped, the camera closed and the operator told.
void DeclareLoss(CammerWidgetBase* view, int camera, bool record)
{
    // Set before anything else: from here CheckCameraLost returns at once, so one loss is not
    // declared again for the next camera.
    gCameraLost = 1;
    if (record) {
        ++gCameraLossCount;
        Record(Text(kLostRecordRow).arg(gCameraLossCount).arg(camera + 1));
    }
    // Skipped when detection is stopped; RetryLostCameras holds the clamp without this test.
    if (gCameraHost && !gCameraHost->DetectionStopped())
        gCameraHost->HoldClamp();
    view->cameraOk = false;
    // Grabbing ends before the camera is closed, so no grab is left running on a closed device.
    view->StopGrab();
    view->CloseCamera();
    if (gWarnBox) {
        gWarnBox->setText(Text(kLostMessageRow));
        gWarnBox->show();
    }
}

// The camera is present and open but silent: lost as a gone one is, but
// left open and grabbing, so that a stream that comes back is seen at its
// first frame (closing waits for the grab thread's pass, which a source
// that blocks may hold up).
void DeclareSilence(CammerWidgetBase* view, int camera)
{
    gLostForSilence[camera] = true;
    {
        QMutexLocker lock(gCamMutex[view->cameraIndex]);
        gFrameReady[view->cameraIndex] = false;
    }
    gCameraLost = 1;
    ++gCameraLossCount;
    Record(Text(kLostRecordRow).arg(gCameraLossCount).arg(camera + 1));
    if (gCameraHost && !gCameraHost->DetectionStopped())
        gCameraHost->HoldClamp();
    view->cameraOk = false;
    if (gWarnBox) {
        gWarnBox->setText(Text(kLostMessageRow));
        gWarnBox->show();
    }
}

// A frame handed over and not yet taken by the cycle: the tick takes none
// while a loss is handled.
bool FrameWaiting(const CammerWidgetBase& view)
{
    QMutexLocker lock(gCamMutex[view.cameraIndex]);
    return gFrameReady[view.cameraIndex];
}

// Frames are expected all the time, unless the cameras wait for an
// external trigger (then a pause is the machine's, not the camera's).
bool FramesExpected()
{
    return !gSystemParam || gSystemParam->externalTrigger == 0;
}

}  // namespace

void SetInputDevicesPathForTest(const QString& path)
{
    gInputDevicesPath = path;
}

void SetDiscoverySeamsForTest(const DiscoverySeams* seams)
{
    gSeams = seams;
}

void EnumerateCameras()
{
    std::fill(std::begin(gLostForSilence), std::end(gLostForSilence), false);
    qDeleteAll(gCamTypeCounts);
    gCamTypeCounts.clear();
    qDeleteAll(gCamEntries);
    gCamEntries.clear();
    if (gSdkMask & kSdkNetCamera)
        EnumerateNetCameras();
    if (gSdkMask & kSdkHikrobot)
        EnumerateHikrobot();
    if (gSdkMask & kSdkMindVision)
        EnumerateMindVision();
    if (gSdkMask & kSdkCapture)
        EnumerateCaptureDevices();
    if (!gCamEntries.isEmpty())
        SortCamerasBySerial();
}

void SortCamerasBySerial()
{
    // Runs from slot 7 down because each pass moves its match to the front, so slot 0 must come
    // last. With A stored for slot 0 and B for slot 1, the list C, B, A becomes B, C, A and then
    // A, B, C. A stored serial that was not found leaves no gap: the cameras behind it move up.
    for (int slot = 7; slot >= 0; --slot) {
        const QByteArray stored = gCameraSerials[slot].toLatin1();
        // A free slot binds nothing.
        if (stored.isEmpty() || stored == "0")
            continue;
        QList<CameraEntry*> bound, others;
        for (CameraEntry* entry : qAsConst(gCamEntries))
            (QByteArray(entry->serial) == stored ? bound : others).append(entry);
        gCamEntries = bound + others;
    }
}

void SaveCameraSerialNumbers(bool clear)
{
    // All slots are freed first, so a slot no view claims ends as "0" and not with an old serial.
    for (QString& slot : gCameraSerials)
        slot = QStringLiteral("0");
    if (!clear) {
        for (int i = 0; i < gCameraCount && i < 8; ++i) {
            const CammerWidgetBase* view = View(i);
            // The slot comes from the chosen order and not from the view index: with an order
            // starting 1, 0 the first view's serial goes to slot 1. If two views name the same
            // slot, the later one wins.
            const int slot = gCameraOrder[i];
            if (view && slot >= 0 && slot < 8)
                gCameraSerials[slot] = QString::fromLatin1(view->serial);
        }
    }

    // All eight rows or none: a half-written table would bind cameras to
    // the wrong slots at the next start.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("dbT"), false);
    const bool inTransaction = db.transaction();
    QSqlQuery query(db);
    // An update that matches no row still succeeds, so the rows serialNB0 to serialNB7 must
    // already exist.
    bool ok = query.prepare(QStringLiteral("update sysparam set value = ? where name = ?"));
    for (int slot = 0; slot < 8 && ok; ++slot) {
        query.addBindValue(gCameraSerials[slot]);
        query.addBindValue(QStringLiteral("serialNB%1").arg(slot));
        ok = query.exec();
    }
    // A failed update and a failed commit both end in the rollback. It affects the table only;
    // gCameraSerials keeps the new values.
    if (inTransaction && !(ok && db.commit()))
        db.rollback();

    for (int slot = 0; slot < gCameraCount && slot < 8; ++slot)
        Record(QStringLiteral("Save SN %1: %2").arg(slot + 1).arg(gCameraSerials[slot]));
}


void CheckCameraLost(int camera, bool stalled)
{
    if (gCameraLost)
        return;
    CammerWidgetBase* view = View(camera);
    if (!view || view->cameraType == CamNone)
        return;
    const int count = CountFamilyNow(view->cameraType, stalled, false);
    if (count == CountCamerasOfType(view->cameraType)) {
        if (view->IsOpen()) {
            // Present and open, but silent (a stream that stopped, a cable
            // half out): nothing can be judged on it, so it is lost as a
            // gone one is, until it delivers again.
            if (stalled && FramesExpected() && !gLostForSilence[camera])
                DeclareSilence(view, camera);
            return;
        }
        // Its device is back but it did not reopen: detection must not run
        // on its last picture, so it stays lost until it opens.
        const bool firstFailure = !gReopenFailureRecorded[camera];
        gReopenFailureRecorded[camera] = true;
        DeclareLoss(view, camera, firstFailure);
        return;
    }
    DeclareLoss(view, camera, true);
}

void RestartCameras()
{
    gMvsDevices.clear();
    gCameraLost = 0;
    for (const CameraTypeCount* family : qAsConst(gCamTypeCounts))
        if (CountFamilyNow(family->cameraType, false, true) != family->count)
            gCameraLost = 1;

    if (!gCameraLost) {
        if (gCameraHost)
            gCameraHost->StopCameraSupervision();
        for (int i = 0; i < gCameraCount && i < 8; ++i) {
            CammerWidgetBase* view = View(i);
            if (view && !view->IsOpen()) {
                view->OpenCamera();
                view->StartGrab();
            }
        }
    }
    if (gCameraHost)
        gCameraHost->RestartCameraSupervision();

    int lastClosed = -1;
    for (int i = 0; i < gCameraCount && i < 8; ++i) {
        const CammerWidgetBase* view = View(i);
        if (view && !view->IsOpen())
            lastClosed = i;
    }
    if (lastClosed >= 0) {
        CheckCameraLost(lastClosed, false);
        return;
    }
    // A camera lost for its silence is back with its first frame; until
    // then the loss stays, with its one record.
    bool silent = false;
    for (int i = 0; i < gCameraCount && i < 8; ++i) {
        const CammerWidgetBase* view = View(i);
        if (!view || !gLostForSilence[i])
            continue;
        if (FrameWaiting(*view))
            gLostForSilence[i] = false;
        else
            silent = true;
    }
    if (silent) {
        gCameraLost = 1;
        return;
    }
    SetAllCamerasFrameRate();
    if (gWarnBox)
        gWarnBox->hide();
    Record(QStringLiteral("Camera Restart"));
    std::fill(std::begin(gReopenFailureRecorded), std::end(gReopenFailureRecorded), false);
    std::fill(std::begin(gLostForSilence), std::end(gLostForSilence), false);
}

bool RetryLostCameras()
{
    if (!gCameraLost)
        return false;
    if (gCameraHost)
        gCameraHost->HoldClamp();
    RestartCameras();
    // True even when the restart has just succeeded; the result tells that cameras were lost on
    // entry.
    return true;
}

int CountCamerasOfType(int cameraType)
{
    for (const CameraTypeCount* family : qAsConst(gCamTypeCounts))
        if (family->cameraType == cameraType)
            return family->count;
    return 0;
}

int CountUsbWebcams()
{
    // A copy that failed would leave an older one to be read.
    if (CommandRunner::Instance().Execute(QStringLiteral("cp"), {QStringLiteral("-f"), gInputDevicesPath,
                                                                QStringLiteral(".")}) != 0)
        return 0;
    // The copy keeps the source's file name, so a path set for tests must also end in "devices".
    // Unlike an entry under /proc, which reports size 0, the copy has a real size and atEnd works
    // on it.
    QFile file(QStringLiteral("devices"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().toLower();
        // Counts lines and not devices: a line with both words counts once, a device named on two
        // lines twice. Start-up and recount use the same rule, so the two numbers stay comparable.
        if (line.contains("camera") || line.contains("webcam"))
            ++count;
    }
    return count;
}

bool FindNetworkCameras(QVector<CameraEntry>* list, int* count)
{
    NET_DVR_Init();
    char table[16][16] = {};
    unsigned found = 1;
    bool bind = false;
    if (!NET_DVR_GetLocalIP(table, &found, &bind)) {
        qDebug("NET_DVR_GET_THERMOMETRY_BASICPARAM failed, error code: %d\n", static_cast<int>(NET_DVR_GetLastError()));
        *count = 0;
        return false;
    }
    // Must come before the probes, which read their local address from this table by index.
    std::memcpy(gLocalIpTable, table, sizeof gLocalIpTable);
    *count = 0;
    for (unsigned i = 0; i < found && i < 16; ++i) {
        CameraEntry entry;
        if (!ProbeNetworkCamera(static_cast<int>(i), &entry))
            continue;
        // Numbered by answer order: if addresses 0 and 2 answer, their cameras get 0 and 1.
        entry.sdkIndex = *count;
        entry.cameraType = CamNetDvr;
        ++*count;
        list->append(entry);
    }
    // With at least one camera found, the SDK stays initialised for the views.
    if (*count == 0)
        NET_DVR_Cleanup();
    return true;
}

bool ProbeNetworkCamera(int index, CameraEntry* entry)
{
    // Selects the local address that the login goes out from, so it has to precede the login.
    NET_DVR_SetValidIP(static_cast<unsigned>(index), false);
    // The camera of a local network sits at its host 64.
    const QList<QByteArray> octets = QByteArray(gLocalIpTable[index], qstrnlen(gLocalIpTable[index], 16)).split('.');
    // Only the third octet is taken from the local address: 3 leads to host 64 of network 3.
    // Without a third octet, or when it is no number, network 0 is tried.
    const int network = octets.size() > 2 ? octets[2].toInt() : 0;
    const QByteArray address = "192.168." + QByteArray::number(network) + ".64";

    NetLoginInfo login{};
    CopyText(login.deviceAddress, address.constData(), static_cast<size_t>(address.size()));
    login.port = kNetPort;
    const QByteArray user = AccessSettings::CameraUser().toUtf8();
    QByteArray password = AccessSettings::CameraPassword().toUtf8();
    CopyText(login.userName, user.constData(), static_cast<size_t>(user.size()));
    CopyText(login.password, password.constData(), static_cast<size_t>(password.size()));
    NetDeviceInfo device{};
    const int userId = NET_DVR_Login_V40(&login, &device);
    // Both copies of the password are overwritten before the result is tested, so the early return
    // leaves none of them behind.
    std::memset(login.password, 0, sizeof login.password);
    password.fill('\0');
    if (userId < 0) {
        qDebug("Login DVR failed ... LastError[%d]\n", static_cast<int>(NET_DVR_GetLastError()));
        return false;
    }
    // The serial may fill its field without a terminator, so the field size bounds the read.
    CopyText(entry->serial, reinterpret_cast<const char*>(device.serialNumber), sizeof device.serialNumber);
    CopyText(entry->address, address.constData(), static_cast<size_t>(address.size()));
    NET_DVR_Logout(userId);
    return true;
}
