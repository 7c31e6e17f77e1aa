#pragma once

#include "mvssdk.h"
#include "playm4.h"

#include <QThread>

#include <atomic>

class CammerWidgetBase;

// The grab thread of one camera view: after a 300 ms start it polls the
// view's camera every 10 ms and hands each new frame over in the view's
// displayBuffer. Hikrobot and demo views stay idle (their frames come by
// callback, or not at all).
class CameraThread : public QThread {
public:
    explicit CameraThread(CammerWidgetBase* view);

    // The loop runs while set; the view sets it just before starting the
    // thread and clears it to make the thread end after its current pass.
    std::atomic<bool> running{false};
    CammerWidgetBase* view;

protected:
    void run() override;
};

// Hikrobot SDK thread: one frame straight into the display buffer.
void MvsImageCallback(unsigned char* frameData, MvsFrameInfo* frameInfo, void* view);
// HCNetSDK thread: opens the player on the stream header and feeds it.
void RealDataCallback(int realPlayHandle, unsigned dataType, unsigned char* data, unsigned size, void* view);
// Player thread: one decoded YV12 picture into the view's sdkBuffer.
void PlayerDisplayCallback(PlayM4DisplayInfo* displayInfo);
