#pragma once

#include <cstddef>

// Reports SIGSEGV, SIGABRT and SIGFPE into "log.txt" with a demangled
// backtrace, moves the report to its "logFatal" name and aborts.
//
// The report is written from signal context, where the crashed thread may
// hold the log lock or the allocator's lock. So everything the handler
// needs is prepared before any crash: its buffers are static, its time
// stamps come from a cached UTC offset, the frame texts come through a
// pipe, and names are demangled by a small helper process forked at
// install time. Every wait in the handler is bounded, and a watchdog alarm
// ends the process should anything still block.
namespace CrashHandler {

// Prepares the handler's resources (once per process) and installs it for
// SIGSEGV, SIGABRT and SIGFPE.
void Install();

// Finds the mangled name in a backtrace frame text such as
// "./prog(_ZN3Foo3barEv+0x1d) [0x55d1]": the same text the expression
// "\S+\(((\S+)\+\S+)\)\s\S+" captures in its inner group. Allocation-free.
bool FindMangledName(const char* text, std::size_t length, std::size_t* begin, std::size_t* nameLength);

}  // namespace CrashHandler
