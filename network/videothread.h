#pragma once

#include "videomem.h"

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QThread>

#include <atomic>

class CLS_NETMN;
class QTimer;

// Offers the screen to the video service. Every 50 ms the grab timer, which
// fires in the GUI thread, renders the main window into the frame cache;
// the thread itself, paced to 50 ms, converts the latest grab to I420 and
// copies it into the shared segment under its semaphore, only while the
// link to the networking program is fully up.
class VideoThread : public QThread {
    Q_OBJECT
public:
    // Copies the table, starts the 50 ms grab timer and the thread (with the
    // priority of the caller). `client` answers the link state.
    VideoThread(const VideoMemoryTable& table, CLS_NETMN* client);
    // Waits for the thread to end.
    ~VideoThread() override;

    // Stops the grab timer and the publishing, and waits up to 100 ms for
    // the thread to end. GUI thread.
    void Stop();

    // Converts one frame of source `camera` and copies it into the source's
    // segment. Nothing without pixels, without a usable entry, or when the
    // image is not exactly the entry's size. The semaphore is waited for
    // only while the thread is meant to run.
    void PublishFrame(int camera, const QImage& pixels);

    // Test-only: the latest grab of a source, and how many publishing
    // passes the thread has made.
    QImage CachedFrame(int camera) const;
    quint64 PassCount() const { return passes_.load(); }

public slots:
    // The grab: renders the main window into the cache as source 0's frame.
    // A null grab leaves the previous frame.
    void updateData_main2cache();

protected:
    void run() override;

private:
    // Waits for the semaphore in short slices, giving up once the thread
    // is stopped: a semaphore that a killed video service held never frees
    // until it is removed or reset.
    bool AcquireWhileRunning(SysvSemaphore& semaphore);

    QTimer* grabTimer;
    std::atomic<bool> running{true};
    const VideoMemoryTable table;
    CLS_NETMN* client;
    QMap<int, QImage> cache;
    mutable QMutex cacheMutex;
    std::atomic<quint64> passes_{0};
};
