/*
 * Writes a crash report to the text log through static buffers, raw system calls and a forked
 * helper. Install has Prepare set up the pipe, the helper and the unwinder, and only then
 * registers OnCrash. For each frame, OnCrash lets FrameText fill gSymbol, FindMangledName locate
 * the name in it, Demangle send it to the helper and Emit write the lines. These steps share the
 * global buffers, so each result must be used before the next call overwrites it. At the end the
 * log is closed and renamed, and SIGABRT is raised.
 */
#include "crashhandler.h"

#include "logstate.h"

#include <cxxabi.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFrames = 1024;
constexpr int kLockWaitMs = 500;
// Bounds a single poll, so a reply that arrives in pieces may take longer in total.
constexpr int kDemangleWaitMs = 1000;
// Each entry into OnCrash sets the alarm anew, so a SIGSEGV report and the SIGABRT report after it
// get 15 seconds each.
constexpr unsigned kWatchdogSeconds = 15;
// Must stay below 65536, because name lengths travel to and from the helper as 16-bit numbers.
constexpr std::size_t kMaxName = 8192;

constexpr const char* kSourceFile = "crashhandler.cpp";

bool gPrepared = false;
void* gFrames[kMaxFrames];
int gSymbolPipe[2] = {-1, -1};  // backtrace_symbols_fd writes, the handler reads back
int gDemangler = -1;            // socket to the demangling helper
// Cleared at the first failed exchange and not set again, so later frames skip the helper instead
// of waiting for it.
bool gDemanglerAlive = false;
int gLogFd = -1;

// Holds one whole log line. The longest text OnCrash passes is 8255 bytes (sizeof item less one),
// which leaves ample room for the prefix and the newline.
char gLine[3 * kMaxName];
char gSymbol[kMaxName];
char gName[kMaxName];
char gDemangled[kMaxName];

// ---- allocation-free text building -----------------------------------

struct Buffer {
    char* data;
    std::size_t capacity;
    std::size_t size = 0;

    // Text that does not fit is dropped silently. The last byte is kept free, so a caller can add
    // the terminator itself, as MoveToFatalName does; Add writes none.
    void Add(const char* text, std::size_t length)
    {
        for (std::size_t i = 0; i < length && size + 1 < capacity; ++i)
            data[size++] = text[i];
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }
    void Add(char c) { Add(&c, 1); }
    void Repeat(char c, int count)
    {
        for (int i = 0; i < count; ++i)
            Add(c);
    }
    // Collects the digits lowest first, pads with zeros and then emits them in reverse. The width
    // leaves out the sign: 7 at width 3 gives "007", -7 gives "-007". It must not exceed the 24
    // places of the array.
    void Number(long long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also works for the lowest long long, whose positive
        // value would overflow the signed type.
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n < width)
            digits[n++] = '0';
        if (negative)
            Add('-');
        while (n > 0)
            Add(digits[--n]);
    }
};

struct LocalTime {
    long long year;
    int month, day, hour, minute, second, millisecond;
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
LocalTime Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The cached offset replaces localtime, which may take a lock or allocate.
    const long long local = ts.tv_sec + LogState::utcOffsetSeconds.loadRelaxed();
    long long days = local / 86400;
    long long secs = local % 86400;
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder: -1
    // second becomes 86399 on day -1.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its year. Day 0
    // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which ends as 1970-01-01.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives a year from 0 to 399.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0; five months from March on have 153 days, which gives the
    // month without a table.
    const long long mp = (5 * doy + 2) / 153;
    LocalTime t{};
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February still belong to the March-based year before, hence the added one.
    t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

// "yyyyMMdd-HHmmss.zzz"
void AddLineStamp(Buffer& b, const LocalTime& t)
{
    b.Number(t.year, 4); b.Number(t.month, 2); b.Number(t.day, 2); b.Add('-');
    b.Number(t.hour, 2); b.Number(t.minute, 2); b.Number(t.second, 2); b.Add('.');
    b.Number(t.millisecond, 3);
}

// "yyyy-MM-dd_HH-mm-ss-zzz"
void AddFileStamp(Buffer& b, const LocalTime& t)
{
    b.Number(t.year, 4); b.Add('-'); b.Number(t.month, 2); b.Add('-'); b.Number(t.day, 2);
    b.Add('_'); b.Number(t.hour, 2); b.Add('-'); b.Number(t.minute, 2); b.Add('-');
    b.Number(t.second, 2); b.Add('-'); b.Number(t.millisecond, 3);
}

// Continues after partial writes and interruptions. Other errors are dropped, so the handler goes
// on even when the log cannot be written.
void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// ---- log file -------------------------------------------------------

bool OpenLog()
{
    if (gLogFd >= 0)
        return true;
    // Opening without O_CREAT first tells an existing log, which is simply continued, from a new
    // one that needs the header below.
    gLogFd = ::open(LogState::kTextLogPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (gLogFd >= 0)
        return true;
    gLogFd = ::open(LogState::kTextLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (gLogFd < 0)
        return false;
    // Uses the same gLine as Emit, so Emit must call OpenLog before it starts building its own
    // line.
    Buffer b{gLine, sizeof gLine};
    b.Repeat('*', LogState::kHeaderStars);
    b.Add("\ncreate newlog version ");
    b.Add(LogState::kHeaderVersion);
    b.Add(' ');
    AddLineStamp(b, Now());
    b.Add('\n');
    WriteAll(gLogFd, b.data, b.size);
    return true;
}

// One line in the message handler's format; `letter` is 'E' or 'F'.
void Emit(char letter, int sourceLine, const char* text, std::size_t length)
{
    if (!OpenLog())
        return;
    Buffer b{gLine, sizeof gLine};
    b.Add('[');
    b.Add(letter);
    // The atomic increment keeps numbers distinct even when OnCrash goes on without the log lock.
    b.Number(LogState::lineNumber.fetchAndAddOrdered(1));
    b.Add(' ');
    AddLineStamp(b, Now());
    b.Add(' ');
    b.Add(kSourceFile);
    b.Add(':');
    b.Number(sourceLine);
    b.Add("] ");
    b.Add(text, length);
    b.Add('\n');
    WriteAll(gLogFd, b.data, b.size);
}
void Emit(char letter, int sourceLine, const char* text) { Emit(letter, sourceLine, text, std::strlen(text)); }

// Moves "log.txt" to "logFatal<stamp>.txt" without ever replacing a file.
void MoveToFatalName()
{
    char target[512];
    // One stamp serves all attempts, so only the suffix changes: none at first, then "_1" up to
    // "_999".
    const LocalTime t = Now();
    for (int n = 0; n < 1000; ++n) {
        Buffer b{target, sizeof target};
        b.Add(LogState::kLogDir);
        b.Add("logFatal");
        AddFileStamp(b, t);
        if (n > 0) {
            b.Add('_');
            b.Number(n);
        }
        b.Add(".txt");
        target[b.size] = '\0';
        // link fails with EEXIST where rename would replace the target, so testing the name and
        // taking it are one step.
        if (::link(LogState::kTextLogPath, target) == 0) {
            ::unlink(LogState::kTextLogPath);
            return;
        }
        if (errno == EEXIST)
            continue;
        // No hard links here: fall back to a rename onto a name not yet taken.
        if (::access(target, F_OK) != 0)
            ::rename(LogState::kTextLogPath, target);
        return;
    }
}

// ---- frame texts and demangling --------------------------------------

std::size_t FrameText(void* frame)
{
    // Unlike backtrace_symbols, this variant does not allocate its result; it writes to a
    // descriptor, here the pipe that is read back below.
    backtrace_symbols_fd(&frame, 1, gSymbolPipe[1]);
    std::size_t size = 0;
    // The newline normally ends the text. The read end is non-blocking, so an empty pipe ends the
    // loop with an error instead of hanging.
    for (;;) {
        char c;
        const ssize_t n = ::read(gSymbolPipe[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        // Two bytes stay free, one for the blank inserted below and one for the terminator. Excess
        // characters are still read, otherwise they would show up in the next frame's text.
        if (size + 2 < sizeof gSymbol)
            gSymbol[size++] = c;
    }
    // The descriptor variant writes "prog(name+0x1d)[0x55d1]"; the usual
    // frame text, which the report shows and parses, has a blank before "[".
    for (std::size_t i = size; i-- > 1;) {
        if (gSymbol[i] != '[')
            continue;
        if (gSymbol[i - 1] != ' ') {
            // Shifts the tail from "[" on by one place; the regions overlap, so memcpy would not
            // do.
            std::memmove(gSymbol + i + 1, gSymbol + i, size - i);
            gSymbol[i] = ' ';
            ++size;
        }
        break;
    }
    gSymbol[size] = '\0';
    return size;
}

// An interrupted poll starts again with the full time. A timeout or an error without readable data
// gives false.
bool WaitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, kDemangleWaitMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r == 1 && (p.revents & POLLIN);
    }
}

// A stream socket may deliver a message in pieces, so this loops until all bytes are there. Size 0
// succeeds at once, which a reply for a name that could not be demangled relies on.
bool ReadExactly(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        if (!WaitReadable(fd))
            return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// MSG_NOSIGNAL turns a vanished helper into an error return; otherwise SIGPIPE could end the
// process in the middle of the report.
bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Asks the helper process; an empty result means not demangled.
std::size_t Demangle(const char* name, std::size_t length)
{
    if (!gDemanglerAlive || length == 0 || length >= kMaxName)
        return 0;
    // Both directions use a 16-bit length followed by that many bytes without a terminator. Both
    // ends run on the same machine, so the byte order needs no conversion.
    const std::uint16_t request = static_cast<std::uint16_t>(length);
    std::uint16_t reply = 0;
    // The order matters: the reply length is checked before the text is read, so that gDemangled
    // has room for it and the terminator.
    if (!SendAll(gDemangler, reinterpret_cast<const char*>(&request), sizeof request)
        || !SendAll(gDemangler, name, length)
        || !ReadExactly(gDemangler, reinterpret_cast<char*>(&reply), sizeof reply)
        || reply >= sizeof gDemangled
        || !ReadExactly(gDemangler, gDemangled, reply)) {
        gDemanglerAlive = false;  // a late answer would be out of step
        return 0;
    }
    gDemangled[reply] = '\0';
    return reply;
}

// The helper: reads names, answers with their demangled form. It has its
// own heap, so a crash that broke the monitor's allocator leaves it usable.
[[noreturn]] void DemanglerLoop(int fd)
{
    // __cxa_demangle may enlarge the buffer with realloc, so it must come from malloc and its size
    // must be kept up to date.
    std::size_t capacity = 200;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    static char name[kMaxName];
    for (;;) {
        std::uint16_t length = 0;
        // When the other end is closed, recv returns 0 and the helper exits.
        if (::recv(fd, &length, sizeof length, MSG_WAITALL) != static_cast<ssize_t>(sizeof length)
            || length >= sizeof name
            || ::recv(fd, name, length, MSG_WAITALL) != static_cast<ssize_t>(length))
            _exit(0);
        name[length] = '\0';
        int status = -1;
        char* result = abi::__cxa_demangle(name, buffer, &capacity, &status);
        std::uint16_t replyLength = 0;
        // On failure the old buffer stays valid for the next name, and the reply length 0 tells
        // the caller that there is no result.
        if (status == 0 && result) {
            buffer = result;  // may have grown
            replyLength = static_cast<std::uint16_t>(std::strlen(result));
        }
        if (::send(fd, &replyLength, sizeof replyLength, MSG_NOSIGNAL) < 0
            || (replyLength && ::send(fd, buffer, replyLength, MSG_NOSIGNAL) < 0))
            _exit(0);
    }
}

// If the socket pair or the fork fails, gDemanglerAlive stays false and reports contain only the
// raw frame texts.
void StartDemangler()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return;
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before prctl took effect, in which case no death signal would
        // come; a changed parent id reveals that.
        if (::getppid() != parent)
            _exit(0);
        ::close(pair[0]);
        DemanglerLoop(pair[1]);
    }
    ::close(pair[1]);
    gDemangler = pair[0];
    gDemanglerAlive = true;
}

void Prepare()
{
    if (gPrepared)
        return;
    gPrepared = true;
    // The first backtrace loads the unwinder; do that now, not in a crash.
    backtrace(gFrames, kMaxFrames);
    // If the pipe cannot be made, both ends stay -1 and OnCrash writes its report without frames.
    if (::pipe2(gSymbolPipe, O_CLOEXEC) == 0)
        ::fcntl(gSymbolPipe[0], F_SETFL, O_NONBLOCK);
    StartDemangler();
}

// ---- the handler -----------------------------------------------------

void AddQuoted(Buffer& b, const char* text, std::size_t length)
{
    b.Add('"');
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '"' || text[i] == '\\')
            b.Add('\\');
        b.Add(text[i]);
    }
    b.Add('"');
}

void OnCrash(int signalNumber)
{
    // Restoring the default action first means that the same signal arriving again ends the
    // process instead of starting another report.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signalNumber, &dfl, nullptr);

    // Whatever happens below, the process ends.
    ::sigaction(SIGALRM, &dfl, nullptr);
    // The crashed thread may have SIGALRM blocked, which would keep the watchdog from firing.
    sigset_t alarmSet;
    sigemptyset(&alarmSet);
    sigaddset(&alarmSet, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmSet, nullptr);
    ::alarm(kWatchdogSeconds);

    // The crashed thread may itself hold this lock, so after 500 ms the report is written without
    // it.
    const bool locked = LogState::lock.tryLock(kLockWaitMs);

    char starText[LogState::kReportStars + 1];
    char crashedText[48];
    Emit('E', __LINE__, "\n");
    Buffer stars{starText, sizeof starText};
    stars.Repeat('*', LogState::kReportStars);
    Emit('E', __LINE__, stars.data, stars.size);
    // Signal 11 gives "crashed!!!----11".
    Buffer crashed{crashedText, sizeof crashedText};
    crashed.Add("crashed!!!----");
    crashed.Number(signalNumber);
    Emit('E', __LINE__, crashed.data, crashed.size);

    const int frames = gSymbolPipe[0] >= 0 ? backtrace(gFrames, kMaxFrames) : 0;
    // Static to keep over 8 KB off the crashed thread's stack; the extra 64 bytes are for the
    // prefix and quotes.
    static char item[sizeof gSymbol + 64];
    for (int i = 0; i < frames; ++i) {
        const std::size_t symbolLength = FrameText(gFrames[i]);
        Buffer org{item, sizeof item};
        org.Add("org ");
        org.Number(i);
        org.Add(" : ");
        AddQuoted(org, gSymbol, symbolLength);
        Emit('E', __LINE__, org.data, org.size);

        std::size_t begin = 0, nameLength = 0;
        if (CrashHandler::FindMangledName(gSymbol, symbolLength, &begin, &nameLength)) {
            // The name is part of gSymbol, so it fits into gName, which has the same size. It is
            // not terminated; its length goes along.
            std::memcpy(gName, gSymbol + begin, nameLength);
            const std::size_t demangledLength = Demangle(gName, nameLength);
            if (demangledLength > 0) {
                Buffer named{item, sizeof item};
                named.Number(i);
                named.Add(' ');
                named.Add(gDemangled, demangledLength);
                Emit('E', __LINE__, named.data, named.size);
            }
        }
    }

    Emit('F', __LINE__, stars.data, stars.size);
    if (locked)
        LogState::lock.unlock();
    if (gLogFd >= 0) {
        ::close(gLogFd);
        // Marks the log as closed, so that the SIGABRT pass opens it again, creating a new one
        // once this one was moved.
        gLogFd = -1;
    }
    MoveToFatalName();

    // As after every fatal message: abort. A first report for another
    // signal thus gets a second one for SIGABRT, which then ends the process.
    sigset_t abortSet;
    // While the SIGABRT handler runs, its signal is blocked and raise only leaves it pending;
    // unblocking then delivers it with the default action.
    sigemptyset(&abortSet);
    sigaddset(&abortSet, SIGABRT);
    ::raise(SIGABRT);
    ::sigprocmask(SIG_UNBLOCK, &abortSet, nullptr);
    _exit(128 + SIGABRT);
}

}  // namespace

namespace CrashHandler {

void Install()
{
    // Must come before the registration, since OnCrash relies on the pipe and the helper.
    Prepare();
    struct sigaction action {};
    action.sa_handler = OnCrash;
    // With nothing else masked, the SIGABRT raised in a SIGSEGV or SIGFPE handler can enter
    // OnCrash at once.
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGABRT, SIGFPE})
        ::sigaction(s, &action, nullptr);
}

// For "./prog(_ZN3Foo3barEv+0x1d) [0x55d1]" it sets begin to 7 and nameLength to 13. The outputs
// are written only when it returns true.
bool FindMangledName(const char* text, std::size_t length, std::size_t* begin, std::size_t* nameLength)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // A match lies within one run of non-blanks that ends in ")" and is
    // followed by one blank and a non-blank. Runs are tried left to right.
    std::size_t runStart = 0;
    while (runStart < length) {
        while (runStart < length && blank(text[runStart]))
            ++runStart;
        std::size_t runEnd = runStart;  // one past the run
        while (runEnd < length && !blank(text[runEnd]))
            ++runEnd;
        const bool followed = runEnd + 1 < length && !blank(text[runEnd + 1]);
        if (runEnd > runStart && text[runEnd - 1] == ')' && followed) {
            const std::size_t close = runEnd - 1;
            // Greedy prefix: the last "(" that leaves a valid inner part.
            for (std::size_t open = close; open-- > runStart + 1;) {
                // The loop bound keeps at least one character of the run before the "(".
                if (text[open] != '(')
                    continue;
                // Inner part text[open+1 .. close): greedy name up to the last
                // "+" that has something on both sides.
                for (std::size_t plus = close - 2; plus > open + 1; --plus) {
                    // The bounds leave at least one character before and after the "+". So
                    // "./prog(+0x1d) [0x55d1]", which has no name, gives no match.
                    if (text[plus] == '+') {
                        *begin = open + 1;
                        *nameLength = plus - (open + 1);
                        return true;
                    }
                }
            }
        }
        runStart = runEnd;
    }
    return false;
}

}  // namespace CrashHandler
