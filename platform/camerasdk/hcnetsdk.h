#pragma once

// The network-camera SDK (HCNetSDK) calls the monitor makes. Calls return
// true for success; a login and a real-play start return a handle that is
// negative on failure, and NET_DVR_GetLastError then gives the reason. The
// real-data callback runs on the SDK's own thread from
// NET_DVR_SetRealDataCallBackEx until NET_DVR_StopRealPlay returns. On a
// machine without such a camera every login fails.

constexpr unsigned kNetErrorNone = 0;
constexpr unsigned kNetErrorPassword = 1;
constexpr unsigned kNetErrorNotInitialised = 3;
constexpr unsigned kNetErrorConnect = 7;
constexpr unsigned kNetErrorParameter = 17;
constexpr unsigned kNetErrorOrder = 12;
constexpr unsigned kNetErrorPreview = 23;

constexpr unsigned kNetDataHeader = 1;
constexpr unsigned kNetDataStream = 2;

constexpr unsigned kNetCmdCompression = 3216;
constexpr unsigned kNetCmdGetThermBasic = 3621;
constexpr unsigned kNetCmdSetThermBasic = 3622;
constexpr unsigned kNetCmdGetThermRules = 3624;
constexpr unsigned kNetCmdSetThermRules = 3625;
constexpr unsigned kNetCmdGetThermMode = 6765;
constexpr unsigned kNetCmdSetThermMode = 6766;
constexpr unsigned kNetCmdGetDeviceSetting = 3305;
constexpr unsigned kNetCmdSetDeviceSetting = 3306;
constexpr unsigned kNetCmdGetImageParams = 3368;
constexpr unsigned kNetCmdSetImageParams = 3369;
constexpr unsigned kNetCmdRuleTemperature = 23001;

constexpr int kNetImageParamsSize = 492;

struct NetLoginInfo {
    char deviceAddress[129];
    unsigned short port;
    char userName[64];
    char password[64];
    int asynchronous;
};

struct NetDeviceInfo {
    unsigned char serialNumber[48];
    int channelCount;
    int startChannel;
};

// Condition of the compression query: channel number.
struct NetStreamCondition {
    unsigned size;
    int channel;
    unsigned char reserved[104];
};

// Main-stream compression settings of a channel (116 bytes).
struct NetCompressionInfo {
    unsigned size;
    unsigned char streamType;
    unsigned char resolution;  // 8-bit resolution code
    unsigned char bitrateType;
    unsigned char picQuality;
    unsigned resolutionEx;     // 32-bit resolution code, used when above 254
    unsigned char reserved[104];
};

struct NetPreviewInfo {
    int channel;
    unsigned streamType;  // 0 main stream
    unsigned linkMode;    // 0 TCP
    void* window;
    int blocked;
    int reserved[8];
};

// A configuration exchange by command: condition in, parameters in or out.
struct NetStdConfig {
    void* condition;
    unsigned conditionSize;
    void* inBuffer;
    unsigned inSize;
    void* outBuffer;
    unsigned outSize;
    char* statusBuffer;
    unsigned statusSize;
};

// Thermometry records of the thermal network camera.
constexpr int kNetThermRuleCount = 40;
constexpr int kNetThermRegionPoints = 10;
constexpr int kNetDeviceSettingSize = 76;  // commands 3305/3306

// Condition of the rule list exchange (72 bytes).
struct NetThermCondition {
    unsigned size;
    unsigned channel;
    unsigned presetNo;
    unsigned char reserved[60];
};

// A position on the picture, 0..1 of its width and height.
struct NetThermPoint {
    float x;
    float y;
};

struct NetThermRegion {
    unsigned pointCount;
    NetThermPoint points[kNetThermRegionPoints];
};

// One thermometry rule (204 bytes).
struct NetThermRule {
    unsigned char enabled;
    unsigned char ruleId;
    unsigned char calibrationType;  // 0 point, 1 region
    unsigned char distanceUnit;     // 2 centimetres
    char name[32];
    float emissivity;
    float distance;
    unsigned char reflectiveEnabled;
    unsigned char reserved0[3];
    float reflectiveTemperature;
    NetThermPoint point;
    NetThermRegion region;
    unsigned char reserved[60];
};

// The rules of one preset (commands 3624/3625, 8168 bytes).
struct NetThermRuleList {
    unsigned size;
    unsigned char presetNo;
    unsigned char reserved[3];
    NetThermRule rules[kNetThermRuleCount];
};

// Thermometry basic parameters (commands 3621/3622, 136 bytes).
struct NetThermBasicParam {
    unsigned size;
    unsigned char enabled;
    unsigned char streamOverlay;
    unsigned char pictureOverlay;
    unsigned char thermometryRange;  // 0xFF automatic
    unsigned char unit;              // 0 Celsius
    unsigned char showTemperatureStrip;
    unsigned char reserved0[2];
    float emissivity;
    unsigned char distanceUnit;
    unsigned char reflectiveEnabled;
    unsigned char showMaximum;
    unsigned char showMinimum;
    unsigned char showAverage;
    unsigned char infoPosition;
    unsigned char emissivityMode;
    unsigned char reserved1;
    int environmentTemperature;
    int distance;
    float reflectiveTemperature;
    unsigned char reserved[100];
};

// Thermometry mode (commands 6765/6766, 68 bytes): 1 the expert mode.
struct NetThermMode {
    unsigned size;
    unsigned char mode;
    unsigned char reserved[63];
};

// Temperature of one rule (command 23001, channel = rule id; 44 bytes).
struct NetRuleTemperature {
    float maximum;
    float minimum;
    float average;
    unsigned char reserved[32];
};

static_assert(sizeof(NetThermCondition) == 72, "rule list condition");
static_assert(sizeof(NetThermRule) == 204, "thermometry rule");
static_assert(sizeof(NetThermRuleList) == 8168, "rule list");
static_assert(sizeof(NetThermBasicParam) == 136, "basic parameters");
static_assert(sizeof(NetThermMode) == 68, "thermometry mode");
static_assert(sizeof(NetRuleTemperature) == 44, "rule temperature");

using NetRealDataCallbackFn = void (*)(int realHandle, unsigned dataType, unsigned char* data, unsigned size,
                                       void* user);

bool NET_DVR_Init();
bool NET_DVR_Cleanup();
bool NET_DVR_SetLogToFile(int level, const char* directory, bool autoDelete);
bool NET_DVR_SetLogPrint(bool on);
// table: 16 texts of 16 characters; count: in, room; out, addresses found.
bool NET_DVR_GetLocalIP(char table[16][16], unsigned* count, bool* bind);
bool NET_DVR_SetValidIP(unsigned index, bool bind);
bool NET_DVR_SetConnectTime(unsigned waitMs, unsigned tries);
bool NET_DVR_SetReconnect(unsigned intervalMs, bool enable);
int NET_DVR_Login_V40(const NetLoginInfo* login, NetDeviceInfo* device);
bool NET_DVR_Logout(int userId);
unsigned NET_DVR_GetLastError();

bool NET_DVR_GetDeviceConfig(int userId, unsigned command, unsigned count, void* condition, unsigned conditionSize,
                             void* status, void* outBuffer, unsigned outSize);
int NET_DVR_RealPlay_V40(int userId, const NetPreviewInfo* preview, NetRealDataCallbackFn callback, void* user);
bool NET_DVR_SetRealDataCallBackEx(int realHandle, NetRealDataCallbackFn callback, void* user);
bool NET_DVR_StopRealPlay(int realHandle);

bool NET_DVR_GetSTDConfig(int userId, unsigned command, NetStdConfig* configuration);
bool NET_DVR_SetSTDConfig(int userId, unsigned command, NetStdConfig* configuration);
bool NET_DVR_GetDVRConfig(int userId, unsigned command, int channel, void* outBuffer, unsigned outSize,
                          unsigned* returned);
bool NET_DVR_SetDVRConfig(int userId, unsigned command, int channel, const void* inBuffer, unsigned inSize);
bool NET_DVR_FocusOnePush(int userId, int channel);
