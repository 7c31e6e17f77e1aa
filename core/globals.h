#pragma once

#include <QList>
#include <QString>

class MApplication;
class LogManager;
class QMutex;
class QPixmap;
struct CameraEntry;
struct CameraTypeCount;

// Number of camera slots the monitor has locks, flags and folders for.
constexpr int kCameraSlots = 8;
constexpr int kPixmapSlots = 11;
constexpr int kNavPixmapSlots = 7;

// Process-wide objects made at start-up. Nothing here is freed while the
// process runs; screens reach them through these pointers.
extern int gLedFd;
extern MApplication* gApplication;
extern LogManager* gLogManager;

extern QMutex* gIoMutex;
extern QMutex* gResultMutex;
extern QMutex* gCamMutex[kCameraSlots];
extern bool gFrameReady[kCameraSlots];

// Shared pictures: 0 IO on, 1 IO off, 2/3 button up/down, 4-6 slider parts,
// 7 slider value field, 8 section line, 9 title bar, 10 background.
extern QPixmap* gPixmap[kPixmapSlots];
// Zoom and pan buttons: origin, up, down, left, right, enlarge, reduce.
extern QPixmap* gNavPixmap[kNavPixmapSlots];

extern QList<CameraEntry*> gCamEntries;
extern QList<CameraTypeCount*> gCamTypeCounts;
extern QString gTemplateTimeText;

// Set when the main window has finished construction; cleared before the
// process is ended or the machine restarted. Nothing waits on it.
extern bool gIOThreadRunning;

// Set by the IO link when the safety door opens; cleared by the cycle at
// every cycle start. The alarm actions of the ROI editor wait for it.
extern bool gSafetyDoorOpened;

// Creates the IO lock, the result-image lock and each camera slot's lock,
// clearing the slot's frame-ready flag.
void CreateProcessLocks();

// Loads the shared pictures from "./images/" into gPixmap and gNavPixmap.
// A missing file leaves a null picture that draws nothing.
void LoadSharedPictures();

// Clears gIOThreadRunning and gives the IO side one second before the
// caller ends the process or restarts the machine.
void ClearIOThreadFlagAndWait();
// The same, then ends the process with the given exit status.
[[noreturn]] void ClearIOThreadFlagAndExit(int code);
