#pragma once

#include "mvssdk.h"
#include "playm4.h"

#include <QThread>

#include <atomic>
#include <mutex>

class CammerWidgetBase;

// The grab thread of one camera view: after a 300 ms start it polls the
// view's camera every 10 ms and hands each new frame over in the view's
// displayBuffer. Hikrobot and demo views stay idle (their frames come by
// callback, or not at all).
class CameraThread : public QThread {
public:
    explicit CameraThread(CammerWidgetBase* view);

    // GUI thread. Makes the loop run: a loop that has not ended yet, also
    // one told to stop whose pass is still going, simply goes on; otherwise
    // the thread is started again. Never waits for a pass to end.
    void StartLoop();
    // The loop ends after its current pass; does not wait.
    void StopLoop();

    // The loop runs while set; set by StartLoop, cleared by StopLoop.
    std::atomic<bool> running{false};
    CammerWidgetBase* view;

protected:
    void run() override;

private:
    // Whether to do another pass; the loop's end is decided here, under the
    // same lock as a start request, so that a start is never lost on a loop
    // that is just ending.
    bool KeepLooping();

    std::mutex loopMutex_;
    bool loopActive_ = false;  // the loop runs or is about to start
};

// Hikrobot SDK thread: one frame straight into the display buffer.
void MvsImageCallback(unsigned char* frameData, MvsFrameInfo* frameInfo, void* view);
// HCNetSDK thread: opens the player on the stream header and feeds it.
void RealDataCallback(int realPlayHandle, unsigned dataType, unsigned char* data, unsigned size, void* view);
// Player thread: one decoded YV12 picture into the view's sdkBuffer.
void PlayerDisplayCallback(PlayM4DisplayInfo* displayInfo);
