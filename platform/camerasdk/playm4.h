#pragma once

// The player library that decodes a network camera's stream. Calls return
// true for success; PlayM4_GetLastError tells why one failed. Decoded
// pictures reach the display callback on the player's own thread from
// PlayM4_Play until PlayM4_Stop returns.

constexpr unsigned kPlayErrorNone = 0;
constexpr unsigned kPlayErrorParameter = 2;
constexpr unsigned kPlayErrorOrder = 3;
constexpr unsigned kPlayErrorBadStream = 7;
constexpr unsigned kPlayErrorBufferFull = 11;
constexpr unsigned kPlayErrorNoPort = 30;

constexpr unsigned kPlayStreamRealTime = 0;
constexpr unsigned kPlayPictureYV12 = 3;

struct PlayM4DisplayInfo {
    int port;
    char* buffer;  // planar YV12: Y, then V, then U
    int length;
    int width;
    int height;
    int type;
    void* user;
};

using PlayM4DisplayCallbackFn = void (*)(PlayM4DisplayInfo* info);

bool PlayM4_GetPort(int* port);
bool PlayM4_FreePort(int port);
bool PlayM4_SetStreamOpenMode(int port, unsigned mode);
bool PlayM4_OpenStream(int port, unsigned char* header, unsigned headerSize, unsigned bufferSize);
bool PlayM4_CloseStream(int port);
bool PlayM4_SetDisplayCallBackEx(int port, PlayM4DisplayCallbackFn callback, void* user);
bool PlayM4_SetDisplayBuf(int port, unsigned frames);
bool PlayM4_Play(int port, void* window);
bool PlayM4_Stop(int port);
bool PlayM4_InputData(int port, unsigned char* data, unsigned size);
unsigned PlayM4_GetLastError(int port);
