#include "videothread.h"

#include "mainwindowbase.h"
#include "network.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTimer>
#include <QWidget>

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

constexpr int kFramePeriodMs = 50;
// Slices of the semaphore wait: short enough that a stopped thread ends
// well within the 100 ms that Stop waits.
constexpr int kSemaphoreSliceMs = 10;

}  // namespace

VideoThread::VideoThread(const VideoMemoryTable& videoTable, CLS_NETMN* linkClient)
    : table(videoTable), client(linkClient)
{
    // A child of the thread object, which lives in the GUI thread: the grab
    // runs there.
    grabTimer = new QTimer(this);
    connect(grabTimer, SIGNAL(timeout()), this, SLOT(updateData_main2cache()));
    grabTimer->start(kFramePeriodMs);
    start(QThread::InheritPriority);
}

VideoThread::~VideoThread()
{
    running = false;
    wait();
}

void VideoThread::Stop()
{
    grabTimer->stop();
    running = false;
    wait(100);
}

QImage VideoThread::CachedFrame(int camera) const
{
    QMutexLocker lock(&cacheMutex);
    return cache.value(camera);
}

void VideoThread::updateData_main2cache()
{
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // Only the screen has a frame source.
        if (it.key() != 0)
            continue;
        QWidget* mainWindow = dynamic_cast<QWidget*>(gMainWindowBase);
        if (!mainWindow)
            continue;
        const QImage image = mainWindow->grab().toImage();
        if (image.isNull())
            continue;
        QMutexLocker lock(&cacheMutex);
        cache.insert(0, image);
    }
}

void VideoThread::run()
{
    while (running) {
        QElapsedTimer pass;
        pass.start();
        if (client->LinkState() == 1) {
            QList<int> sources;
            {
                QMutexLocker lock(&cacheMutex);
                sources = cache.keys();
            }
            for (int source : sources) {
                QImage frame;
                {
                    QMutexLocker lock(&cacheMutex);
                    frame = cache.value(source);
                }
                PublishFrame(source, frame);
            }
        }
        ++passes_;
        const qint64 spent = pass.elapsed();
        if (running && spent < kFramePeriodMs)
            msleep(static_cast<unsigned long>(kFramePeriodMs - spent));
    }
}

bool VideoThread::AcquireWhileRunning(SysvSemaphore& semaphore)
{
    while (running) {
        switch (semaphore.Acquire(kSemaphoreSliceMs)) {
        case SysvSemaphore::Wait::Taken:
            return true;
        case SysvSemaphore::Wait::Failed:
            return false;
        case SysvSemaphore::Wait::TimedOut:
            break;
        }
    }
    return false;
}

void VideoThread::PublishFrame(int camera, const QImage& pixels)
{
    const auto entry = table.constFind(camera);
    if (pixels.isNull() || entry == table.constEnd())
        return;
    const VideoMemInfo& info = entry.value();
    if (info.shmid == -1 || info.semid == -1 || !info.address || !info.semaphore)
        return;
    if (pixels.width() != info.width || pixels.height() != info.height)
        return;
    // The conversion needs even sides; an odd one would throw.
    if (info.width % 2 != 0 || info.height % 2 != 0 || info.size != info.width * info.height * 3 / 2)
        return;

    // 32-bit pixels in the byte order B, G, R, A; the fourth byte is ignored.
    QImage bgra = pixels;
    if (bgra.format() != QImage::Format_RGB32 && bgra.format() != QImage::Format_ARGB32
        && bgra.format() != QImage::Format_ARGB32_Premultiplied)
        bgra = bgra.convertToFormat(QImage::Format_RGB32);
    const cv::Mat source(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar*>(bgra.constBits()),
                         static_cast<size_t>(bgra.bytesPerLine()));
    cv::Mat i420;
    cv::cvtColor(source, i420, cv::COLOR_BGRA2YUV_I420);
    if (!i420.isContinuous() || i420.total() * i420.elemSize() != static_cast<size_t>(info.size))
        return;

    // Held only for the copy: the reader takes the same semaphore.
    if (!AcquireWhileRunning(*info.semaphore))
        return;
    std::memcpy(info.address, i420.data, static_cast<size_t>(info.size));
    info.semaphore->Release();
}
