// Linked into ThreadSanitizer builds only. Qt is not instrumented and its
// QMutex waits on futexes directly, so the sanitizer sees no ordering
// between a QMutex unlock and the next lock and reports every access the
// mutex guards as a race. These wrappers run the library's own lock and
// unlock and tell the sanitizer what they did.

#include <QMutex>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

using MutexCall = void (*)(QMutex*);

MutexCall Real(const char* symbol)
{
    return reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const MutexCall real = Real("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

void QMutex::unlock() noexcept
{
    static const MutexCall real = Real("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}
