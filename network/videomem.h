#pragma once

#include <QMap>
#include <QSharedPointer>

// The screen video's System V objects: one shared-memory segment holding
// one I420 frame and one semaphore guarding it, per video source. The
// outside video service finds them by the identifiers announced to the
// networking program and reads the segment under the same semaphore.

// Holder of one System V semaphore set. Dropping it leaves the semaphore
// and its value alone: only ipcrm removes it.
class SysvSemaphore {
public:
    explicit SysvSemaphore(int key) : key_(key) {}

    // Gets or creates the set for the key with `count` semaphores (mode
    // 0666, so that the video service can use it) and sets semaphore 0 to 1,
    // free, whatever it held. The holder takes the id only when both steps
    // succeed. Returns the id, or -1.
    int Create(int count);

    enum class Wait { Taken, TimedOut, Failed };
    // The operation -1 on semaphore 0: waits while it is 0, at most
    // timeoutMs when that is not negative. Failed when there is no
    // semaphore (never made, or removed while waiting).
    Wait Acquire(int timeoutMs = -1);
    // The operation +1 on semaphore 0.
    void Release();

    int Key() const { return key_; }
    int Id() const { return id_; }

private:
    int key_;
    int id_ = -1;
};

// One attachment of a shared-memory segment in this process, detached when
// the last handle to it goes. The table and every video thread's copy of it
// share the attachment, so a rebuilt table never leaves an old attachment
// behind, nor detaches memory a thread still writes to.
class SysvAttachment {
public:
    // Attaches segment `shmid` where the system chooses; null on failure.
    static QSharedPointer<SysvAttachment> Attach(int shmid);
    ~SysvAttachment();
    SysvAttachment(const SysvAttachment&) = delete;
    SysvAttachment& operator=(const SysvAttachment&) = delete;

    void* Address() const { return address_; }

private:
    explicit SysvAttachment(void* address) : address_(address) {}
    void* address_;
};

// One video source's memory.
struct VideoMemInfo {
    int cameraid = 0;  // 0: the screen
    int width = 0;
    int height = 0;
    int size = 0;    // bytes of one frame: width * height * 3 / 2
    int shmid = -1;  // -1 when making the segment failed
    int semid = -1;  // -1 when making the semaphore failed
    void* address = nullptr;
    QSharedPointer<SysvAttachment> attachment;
    QSharedPointer<SysvSemaphore> semaphore;
    int fps = 20;
};

// Source id to its memory, in ascending source id.
using VideoMemoryTable = QMap<int, VideoMemInfo>;

// System V keys of `camera`'s segment and semaphore: ftok of "/tmp" with
// the project number written "100" (segment) or "200" (semaphore) followed
// by the camera number: 1000 and 2000 for the screen. The number goes to
// ftok as it is, so that the keys are the ones the video service computes.
// -1 when ftok fails.
int VideoSegmentKey(int camera);
int VideoSemaphoreKey(int camera);

// Gets or creates `camera`'s segment (width * height * 3 / 2 bytes, mode
// 0666) and attaches it, and gets or creates its semaphore and sets it to
// 1. What could not be made has the id -1 in the entry.
VideoMemInfo MakeVideoMemInfo(int camera, int width, int height);
