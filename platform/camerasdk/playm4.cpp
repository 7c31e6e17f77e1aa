/*
 * Simulates the player: packets handed to PlayM4_InputData are checked and queued per port, and a
 * thread per playing port takes them off the queue and gives each picture to the display callback.
 * Nothing is decoded, as the packets already carry YV12 pictures behind a header. A port is taken
 * with PlayM4_GetPort and needs PlayM4_OpenStream before it accepts data or plays. The ports live
 * in the shared state under Mutex(), which is released around callbacks.
 */
#include "playm4.h"

#include "simulationstate.h"

#include <cstring>

using namespace camsim;

namespace {

unsigned Word(const unsigned char* at)
{
    unsigned value;
    std::memcpy(&value, at, 4);
    return value;
}

// Slots are created on first use and kept after PlayM4_FreePort, so both an empty slot and an
// unused one count as no port.
PlayPort* Port(int port)
{
    if (port < 0 || port >= kPlayPorts || !S().ports[port] || !S().ports[port]->used)
        return nullptr;
    return S().ports[port].get();
}

// Always returns false, so callers can record the reason and return in one expression. A later
// success does not clear the code.
bool Fail(PlayPort* p, unsigned error)
{
    if (p)
        p->lastError = error;
    return false;
}

void PlayLoop(PlayPort* p, int port)
{
    std::unique_lock<std::mutex> lock(Mutex());
    for (;;) {
        Wake().wait_for(lock, std::chrono::milliseconds(10), [&] { return p->stop || !p->queue.empty(); });
        if (p->stop)
            break;
        if (p->queue.empty())
            continue;
        std::vector<unsigned char> packet = std::move(p->queue.front());
        p->queue.pop_front();
        // The packet has at least a whole header, which PlayM4_InputData checked. The callback's
        // buffer points into p->picture, which the next packet overwrites.
        p->picture.assign(packet.begin() + kStreamHeaderSize, packet.end());
        PlayM4DisplayInfo info{port,
                               reinterpret_cast<char*>(p->picture.data()),
                               static_cast<int>(p->picture.size()),
                               static_cast<int>(Word(packet.data() + 8)),
                               static_cast<int>(Word(packet.data() + 12)),
                               static_cast<int>(kPlayPictureYV12),
                               p->user};
        PlayM4DisplayCallbackFn callback = p->callback;
        lock.unlock();
        if (callback)
            callback(&info);
        lock.lock();
    }
    --LiveThreads();
}

void StopPlayer(std::unique_lock<std::mutex>& lock, PlayPort* p)
{
    p->stop = true;
    // The join has to give up the lock, since PlayLoop needs it to see the flag and finish.
    Join(lock, p->thread);
    p->playing = false;
}

}  // namespace

bool PlayM4_GetPort(int* port)
{
    if (!port)
        return false;
    std::lock_guard<std::mutex> lock(Mutex());
    for (int i = 0; i < kPlayPorts; ++i) {
        auto& slot = S().ports[i];
        if (!slot)
            slot = std::make_unique<PlayPort>();
        if (slot->used)
            continue;
        slot->used = true;
        slot->lastError = kPlayErrorNone;
        *port = i;
        Log("PlayM4_GetPort", i);
        return true;
    }
    Log("PlayM4_GetPort", -1);
    return false;
}

bool PlayM4_FreePort(int port)
{
    std::unique_lock<std::mutex> lock(Mutex());
    Log("PlayM4_FreePort", port);
    PlayPort* p = Port(port);
    if (!p)
        return false;
    StopPlayer(lock, p);
    // Cleared after the join, because the port could otherwise be given out again while its old
    // thread still runs.
    p->used = p->open = false;
    p->callback = nullptr;
    p->user = nullptr;
    p->queue.clear();
    p->lastError = kPlayErrorNone;
    return true;
}

bool PlayM4_SetStreamOpenMode(int port, unsigned mode)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("PlayM4_SetStreamOpenMode", port, mode);
    PlayPort* p = Port(port);
    return p && (mode == kPlayStreamRealTime || Fail(p, kPlayErrorParameter));
}

bool PlayM4_OpenStream(int port, unsigned char* header, unsigned headerSize, unsigned bufferSize)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("PlayM4_OpenStream", port, headerSize, bufferSize);
    PlayPort* p = Port(port);
    if (!p)
        return false;
    if (!header || headerSize < kStreamHeaderSize || std::memcmp(header, "SIMH", 4) != 0)
        return Fail(p, kPlayErrorBadStream);
    p->open = true;
    return true;
}

bool PlayM4_CloseStream(int port)
{
    std::unique_lock<std::mutex> lock(Mutex());
    Log("PlayM4_CloseStream", port);
    PlayPort* p = Port(port);
    if (!p)
        return false;
    StopPlayer(lock, p);
    p->open = false;
    p->queue.clear();
    return true;
}

bool PlayM4_SetDisplayCallBackEx(int port, PlayM4DisplayCallbackFn callback, void* user)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("PlayM4_SetDisplayCallBackEx", port);
    PlayPort* p = Port(port);
    if (!p)
        return false;
    // May change while playing: PlayLoop reads both under the lock for each picture, so a callback
    // gets the user pointer set with it.
    p->callback = callback;
    p->user = user;
    return true;
}

bool PlayM4_SetDisplayBuf(int port, unsigned frames)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("PlayM4_SetDisplayBuf", port, frames);
    return Port(port) != nullptr;
}

bool PlayM4_Play(int port, void*)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Log("PlayM4_Play", port);
    PlayPort* p = Port(port);
    if (!p)
        return false;
    if (!p->open || p->playing)
        return Fail(p, kPlayErrorOrder);
    p->playing = true;
    p->stop = false;
    ++LiveThreads();
    p->thread = std::thread(PlayLoop, p, port);
    return true;
}

bool PlayM4_Stop(int port)
{
    std::unique_lock<std::mutex> lock(Mutex());
    Log("PlayM4_Stop", port);
    PlayPort* p = Port(port);
    if (!p)
        return false;
    // The stream stays open and the queue is kept, so a new PlayM4_Play goes on with the packets
    // left.
    StopPlayer(lock, p);
    return true;
}

bool PlayM4_InputData(int port, unsigned char* data, unsigned size)
{
    std::lock_guard<std::mutex> lock(Mutex());
    PlayPort* p = Port(port);
    if (!p)
        return false;
    if (!p->open)
        return Fail(p, kPlayErrorOrder);
    if (!data || size < kStreamHeaderSize || std::memcmp(data, "SIMD", 4) != 0)
        return Fail(p, kPlayErrorBadStream);
    // YV12 takes 3/2 bytes per pixel: 640 x 480 gives 307200 pixels, 460800 picture bytes and a
    // packet of at least 460816.
    const size_t pixels = static_cast<size_t>(Word(data + 8)) * Word(data + 12);
    if (size < kStreamHeaderSize + pixels * 3 / 2)
        return Fail(p, kPlayErrorBadStream);
    // With 8 packets waiting the next is refused, not waited for, so the caller can offer it again
    // later.
    if (p->queue.size() >= kPlayQueueLimit)
        return Fail(p, kPlayErrorBufferFull);
    p->queue.emplace_back(data, data + size);
    Wake().notify_all();
    return true;
}

unsigned PlayM4_GetLastError(int port)
{
    std::lock_guard<std::mutex> lock(Mutex());
    PlayPort* p = Port(port);
    return p ? p->lastError : kPlayErrorNoPort;
}
