#include "savefialimagethread.h"

#include "camerahost.h"
#include "cameraglobals.h"
#include "cammerwidgetbase.h"
#include "globals.h"
#include "mainwindowbase.h"
#include "network.h"
#include "resultimages.h"
#include "systemparam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {

ResultImageClock gRealClock;

void ReportToNetClient(const QJsonObject& info, const QString& path)
{
    // The client is made by main at start-up; it is not made from this thread.
    if (gNetClient)
        gNetClient->SendAlarmPicture(info, path);
}

// Deletes the oldest pictures until limit are left, the new one always among
// them: with the clock set back it is not the newest on disk.
void Prune(const QDir& folder, const QString& keep, int limit)
{
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    int kept = 0;
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path == keep)
            continue;
        if (kept < limit - 1) {
            ++kept;
            continue;
        }
        if (!QFile::remove(path))
            LOG(WARNING) << "Result picture not pruned: " << path.toStdString();
    }
}

}  // namespace

QDateTime ResultImageClock::Now()
{
    return QDateTime::currentDateTime();
}

void ResultImageClock::Pause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

SaveFialImageThread::SaveFialImageThread() : clock_(&gRealClock), report_(ReportToNetClient) {}

SaveFialImageThread::~SaveFialImageThread()
{
    if (isRunning())
        Stop();
}

void SaveFialImageThread::SetClock(ResultImageClock* clock)
{
    clock_ = clock ? clock : &gRealClock;
}

void SaveFialImageThread::SetReport(Report report)
{
    report_ = std::move(report);
}

void SaveFialImageThread::Stop()
{
    stop_ = true;
    wait();
}

void SaveFialImageThread::run()
{
    while (!stop_) {
        SavePass();
        clock_->Pause(100);
    }
}

void SaveFialImageThread::SavePass()
{
    if (!gCameraHost || !gMainWindowBase)
        return;
    const int steps = std::clamp(gDetectStepCount, 0, kCameraSlots);
    for (int slot = 0; slot < std::min(gCameraCount, kCameraSlots); ++slot) {
        const CammerWidgetBase* view = gCameraHost->cammerWidgets[slot];
        if (!view || view->cameraIndex < 0 || view->cameraIndex >= kCameraSlots || view->pixelCount <= 0)
            continue;
        const int c = view->cameraIndex;
        QImage image(view->imageWidth, view->imageHeight, QImage::Format_RGB32);
        for (int s = 0; s < steps; ++s) {
            bool ngPending = false;
            bool okPending = false;
            int prefix = 0;
            {
                QMutexLocker lock(gResultMutex);
                ngPending = gSaveRequest[c][s][0];
                okPending = gSaveRequest[c][s][1];
                prefix = gAlarmRoiNo[c][s];
            }
            for (int kind = 0; kind < 2; ++kind) {
                {
                    QMutexLocker lock(gResultMutex);
                    if (!gSaveRequest[c][s][kind])
                        continue;
                    gSaveRequest[c][s][kind] = false;
                    if (!gResultImages[c][s][kind]) {
                        LOG(ERROR) << "No result picture for camera " << c << " step " << s;
                        continue;
                    }
                    std::memcpy(image.bits(), gResultImages[c][s][kind], 4 * size_t(view->pixelCount));
                }
                // The OK picture of a re-check that cleared an NG goes with the NG pictures.
                const bool ngFolder = kind == 0 || ngPending;
                if (ngFolder)
                    ++gFailCount[c];
                ++gTotalCount[c];

                QString name = clock_->Now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
                if (prefix >= 1)
                    name = QStringLiteral("%1_%2").arg(prefix).arg(name);
                // Folders go by screen slot, pictures and requests by camera index.
                const QString folder = gMainWindowBase->alarmImageDirs[slot][s][ngFolder ? 0 : 1].path();
                const QString path = Store(image, folder, name, ngFolder ? gNgImageLimit : gOkImageLimit);

                // The NG picture of a cleared alarm goes unreported; its OK picture follows.
                const bool unreported = kind == 0 && okPending;
                if (!path.isEmpty() && !unreported)
                    report_(QJsonObject{{"camera", c}, {"detect", s}, {"result", kind}}, path);
                clock_->Pause(unreported ? 1000 : 200);
            }
            if (ngPending) {
                QMutexLocker lock(gResultMutex);
                gAlarmRoiNo[c][s] = 0;
            }
        }
    }
}

QString SaveFialImageThread::Store(const QImage& image, const QString& folderPath, const QString& name, int limit)
{
    const QDir folder(folderPath);
    const QString base = QDir::cleanPath(folder.absolutePath() + QLatin1Char('/') + name);
    // An existing picture is earlier evidence (a clock set back, two saves
    // in one second): the new one takes the next free name.
    QString path = base + QStringLiteral(".jpg");
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1_%2.jpg").arg(base).arg(n);
    const QString partial = path + QStringLiteral(".part");
    if (!image.save(partial, "JPG") || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        LOG(ERROR) << "Result picture not written: " << path.toStdString();
        return QString();
    }
    Prune(folder, path, limit);
    return path;
}
