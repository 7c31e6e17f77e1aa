// The screen video's memory, thread and announcement.

#include "network.h"

#include "commandrunner.h"
#include "videothread.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>

#include <glog/logging.h>

void CLS_NETMN::CreateVideoMemory(int camera, int width, int height)
{
    // The old entries' attachments are detached once no video thread holds
    // them any more: a table made again every 15 minutes leaves none behind.
    videoMemory.clear();
    videoMemory.insert(camera, MakeVideoMemInfo(camera, width, height));
}

void CLS_NETMN::ReleaseVideoMemory()
{
    CommandRunner& run = CommandRunner::Instance();
    for (const VideoMemInfo& info : qAsConst(videoMemory)) {
        if (info.shmid != -1)
            run.Execute(QStringLiteral("ipcrm"), {QStringLiteral("-m"), QString::number(info.shmid)});
        if (info.semid != -1)
            run.Execute(QStringLiteral("ipcrm"), {QStringLiteral("-s"), QString::number(info.semid)});
    }
    // Removed identifiers are neither announced nor removed a second time,
    // when the system may have given them to objects of other programs.
    videoMemory.clear();
}

void CLS_NETMN::StartVideo(bool on)
{
    if (videoThread) {
        videoThread->Stop();
        videoThread.reset();
    }
    if (on)
        videoThread.reset(new VideoThread(videoMemory, this), [this](VideoThread* thread) { DropVideoThread(thread); });
}

void CLS_NETMN::DropVideoThread(VideoThread* thread)
{
    endingVideoThreads.removeAll(QPointer<VideoThread>());
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Deleting it removes a deletion posted meanwhile.
    if (thread->isFinished())
        delete thread;
    else
        endingVideoThreads << thread;
}

void CLS_NETMN::SendOfferVideoMem()
{
    QJsonArray entries;
    for (const VideoMemInfo& info : qAsConst(videoMemory))
        entries.append(QJsonObject{
            {"cameraid", info.cameraid},
            {"fps", info.fps},
            {"height", info.height},
            {"semid", info.semid},
            {"shmid", info.shmid},
            {"size", info.size},
            {"width", info.width},
        });
    SendMessage(QStringLiteral("/inline/bymain/offervideomem"), QJsonObject{{"memoryinfo", entries}});
}

void CLS_NETMN::RestartVideo()
{
    // The old thread goes before the semaphore is set back to 1, so that the
    // reset never meets one of its copies in progress.
    StartVideo(false);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        LOG(WARNING) << "no screen to offer as video";
        ReleaseVideoMemory();
        return;
    }
    const QRect geometry = screen->geometry();
    CreateVideoMemory(0, geometry.width(), geometry.height());
    StartVideo(true);
    SendOfferVideoMem();
}

void CLS_NETMN::StopVideo()
{
    StartVideo(false);
    ReleaseVideoMemory();
}
