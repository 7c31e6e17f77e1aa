/*
 * Builds one video source's shared memory and semaphore from keys derived from the camera number.
 * MakeVideoMemInfo first gets and attaches the segment, then makes the semaphore; the two fail
 * independently, and a failure is logged and leaves its id at -1 for users to test. Writers
 * bracket their copy with Acquire and Release on the same semaphore.
 */
#include "videomem.h"

#include <QByteArray>

#include <glog/logging.h>

#include <cerrno>
#include <ctime>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

// The video service attaches to both objects from its own account.
constexpr int kVideoIpcMode = 0666;

// The caller defines the argument of semctl.
union SemctlArg {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

// ftok of "/tmp" with the project number written `prefix` followed by the
// camera number.
int VideoKey(const char* prefix, int camera)
{
    // The digits are joined, not added: prefix "100" and camera 3 give 1003. ftok uses only the
    // low 8 bits, so 1000 counts as 232 and 2000 as 208.
    const int project = (QByteArray(prefix) + QByteArray::number(camera)).toInt();
    return static_cast<int>(ftok("/tmp", project));
}

}  // namespace

int SysvSemaphore::Create(int count)
{
    const int id = semget(key_, count, IPC_CREAT | kVideoIpcMode);
    if (id == -1) {
        PLOG(WARNING) << "semget of the video semaphore";
        return -1;
    }
    SemctlArg arg;
    arg.val = 1;
    if (semctl(id, 0, SETVAL, arg) == -1) {
        PLOG(WARNING) << "semctl SETVAL of the video semaphore";
        return -1;
    }
    id_ = id;
    return id_;
}

SysvSemaphore::Wait SysvSemaphore::Acquire(int timeoutMs)
{
    if (id_ == -1)
        return Wait::Failed;
    struct sembuf op = {0, -1, 0};
    // Splits milliseconds into seconds and nanoseconds: 1250 becomes 1 s and 250000000 ns, keeping
    // tv_nsec below one second as semtimedop requires.
    struct timespec limit = {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    for (;;) {
        const int rc = timeoutMs < 0 ? semop(id_, &op, 1) : semtimedop(id_, &op, 1, &limit);
        if (rc == 0)
            return Wait::Taken;
        if (errno == EAGAIN)
            return Wait::TimedOut;
        // A signal only interrupts the wait; a removed semaphore ends it.
        if (errno != EINTR)
            return Wait::Failed;
    }
}

void SysvSemaphore::Release()
{
    if (id_ == -1)
        return;
    struct sembuf op = {0, 1, 0};
    // Retried after a signal, since a lost +1 would leave the semaphore at 0 and block the next
    // Acquire.
    while (semop(id_, &op, 1) == -1 && errno == EINTR) {
    }
}

QSharedPointer<SysvAttachment> SysvAttachment::Attach(int shmid)
{
    void* address = shmat(shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        PLOG(WARNING) << "shmat of the video memory";
        return {};
    }
    return QSharedPointer<SysvAttachment>(new SysvAttachment(address));
}

SysvAttachment::~SysvAttachment()
{
    // Only this mapping goes; the segment and its last frame stay in the system.
    shmdt(address_);
}

int VideoSegmentKey(int camera)
{
    return VideoKey("100", camera);
}

int VideoSemaphoreKey(int camera)
{
    return VideoKey("200", camera);
}

VideoMemInfo MakeVideoMemInfo(int camera, int width, int height)
{
    VideoMemInfo info;
    info.cameraid = camera;
    info.width = width;
    info.height = height;
    // Multiplying before dividing keeps the half: 4 x 2 gives 24 / 2 = 12 bytes, where 3 / 2 first
    // would give 8.
    info.size = width * height * 3 / 2;

    const int segmentKey = VideoSegmentKey(camera);
    // An existing segment smaller than info.size makes shmget fail, so a source that grew keeps
    // shmid -1 until the old segment is removed.
    const int shmid = segmentKey == -1 || info.size <= 0 ? -1 : shmget(segmentKey, info.size, IPC_CREAT | kVideoIpcMode);
    if (shmid == -1)
        PLOG(WARNING) << "shmget of the video memory of source " << camera << ", " << info.size << " bytes";
    else if ((info.attachment = SysvAttachment::Attach(shmid))) {
        info.shmid = shmid;
        info.address = info.attachment->Address();
    }

    const int semaphoreKey = VideoSemaphoreKey(camera);
    info.semaphore = QSharedPointer<SysvSemaphore>::create(semaphoreKey);
    if (semaphoreKey != -1)
        info.semid = info.semaphore->Create(1);
    return info;
}
