/*
 * Defines the process-wide objects and the functions that fill or shut them down. The lock and
 * picture pointers are null until CreateProcessLocks and LoadSharedPictures have run, so both must
 * come before any use of them.
 */
#include "globals.h"

#include <QMutex>
#include <QPixmap>
#include <QThread>

#include <cstdlib>

int gLedFd = -1;
MApplication* gApplication = nullptr;
LogManager* gLogManager = nullptr;

QMutex* gIoMutex = nullptr;
QMutex* gResultMutex = nullptr;
QMutex* gCamMutex[kCameraSlots] = {};
bool gFrameReady[kCameraSlots] = {};

QPixmap* gPixmap[kPixmapSlots] = {};
QPixmap* gNavPixmap[kNavPixmapSlots] = {};

QList<CameraEntry*> gCamEntries;
QList<CameraTypeCount*> gCamTypeCounts;
QString gTemplateTimeText;

bool gSafetyDoorOpened = false;
bool gIOThreadRunning = false;

// Meant to run once, before other threads use the locks: a second call would put new mutexes in
// place of ones possibly held.
void CreateProcessLocks()
{
    gIoMutex = new QMutex;
    gResultMutex = new QMutex;
    for (int slot = 0; slot < kCameraSlots; ++slot) {
        gCamMutex[slot] = new QMutex;
        gFrameReady[slot] = false;
    }
}

void LoadSharedPictures()
{
    // Load order as the pictures were always loaded; each lands in its slot.
    struct Picture {
        const char* file;
        QPixmap** slot;
    };
    // Each entry holds the address of its slot, so the load order is independent of the slot
    // numbers.
    const Picture pictures[] = {
        {"background.png", &gPixmap[10]},  {"title.png", &gPixmap[9]},
        {"line.png", &gPixmap[8]},         {"edit.png", &gPixmap[7]},
        {"slideru.png", &gPixmap[6]},      {"sliderd.png", &gPixmap[5]},
        {"slidert.png", &gPixmap[4]},      {"buttonu.png", &gPixmap[2]},
        {"buttond.png", &gPixmap[3]},      {"OUT1.png", &gPixmap[0]},
        {"OUT0.png", &gPixmap[1]},         {"Origin.png", &gNavPixmap[0]},
        {"MoveUp.png", &gNavPixmap[1]},    {"MoveDown.png", &gNavPixmap[2]},
        {"MoveLeft.png", &gNavPixmap[3]},  {"MoveRight.png", &gNavPixmap[4]},
        {"EnlargeScale.png", &gNavPixmap[5]}, {"ReductionScale.png", &gNavPixmap[6]},
    };
    for (const Picture& p : pictures)
        *p.slot = new QPixmap(QStringLiteral("./images/") + QLatin1String(p.file));
}

void ClearIOThreadFlagAndWait()
{
    // No thread confirms that it saw the flag; the second is a fixed grace period.
    gIOThreadRunning = false;
    QThread::sleep(1);
}

void ClearIOThreadFlagAndExit(int code)
{
    ClearIOThreadFlagAndWait();
    // std::exit still runs static destructors and atexit handlers.
    std::exit(code);
}
