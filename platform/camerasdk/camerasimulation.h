#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Simulated cameras behind the SDK calls, for tests. Nothing is simulated
// until Reset is called; the SDK calls then see only the devices added
// here. Added devices keep their id until the next Reset.
namespace CameraSimulation {

// Where a simulated camera's pictures come from: the generator if set,
// else the image files in turn, else the video file (played in a loop),
// else a gray ramp. Pictures are scaled to the size the camera delivers.
struct FrameSource {
    // sequence counts the device's frames from 0; returns 8-bit gray or BGR.
    std::function<cv::Mat(int sequence, int width, int height)> generator;
    std::vector<std::string> imageFiles;
    std::string videoFile;
    int intervalMs = 20;
};

struct MindDevice {
    std::string productName = "SIM-MIND";
    std::string serial;
    bool monoSensor = false;
    int maxWidth = 1280;
    int maxHeight = 960;
    int sharpnessMin = 0, sharpnessMax = 100;
    int contrastMin = 0, contrastMax = 200;
    int gammaMin = 0, gammaMax = 250;
    int gainMin = 0, gainMax = 64;  // the automatic-exposure analog gain range
    // What the factory parameter set holds.
    double factoryExposureUs = 10000;
    int factoryGain = 0, factorySharpness = 0, factoryContrast = 0, factoryGamma = 0;
    int initError = 0;  // non-zero: CameraInit fails with it
    // Replies to text commands; a command not listed gets an empty reply.
    std::map<std::string, std::string> commandReplies;
    // Text commands the camera refuses (CameraCommonCall fails).
    std::set<std::string> failingCommands;
    FrameSource frames;
};

struct MvsDevice {
    std::string manufacturer;
    std::string serial;  // up to 16 characters
    unsigned transportLayer = 1;
    unsigned ip = 0, mask = 0, hostIp = 0;
    int width = 640, height = 480;
    // Frames as delivered; 0 = the reported width and height.
    int deliveredWidth = 0, deliveredHeight = 0;
    bool colourSensor = false;  // accepts Bayer RG8 as pixel format
    float gainMin = 0, gainMax = 16;
    float gammaMin = 0, gammaMax = 4;
    unsigned sharpnessMin = 0, sharpnessMax = 100;
    // The default user set.
    float factoryExposureUs = 10000, factoryGain = 0, factoryGamma = 1;
    unsigned factorySharpness = 0;
    int openError = 0;  // non-zero: MV_CC_OpenDevice fails with it
    bool accessible = true;  // false: never reported accessible for exclusive use
    int forceIpError = 0;    // non-zero: MV_GIGE_ForceIpEx fails with it
    FrameSource frames;
};

struct NetDevice {
    std::string address;
    std::string serial;
    std::string user = "admin";
    std::string password;
    unsigned loginError = 0;  // non-zero: every login fails with it
    unsigned char resolutionCode = 12;
    unsigned resolutionCodeEx = 0;
    bool realPlayFails = false;
    int pictureWidth = 384, pictureHeight = 288;  // size of the decoded pictures
    // Answers to the rule temperature query (command 23001) by rule id:
    // maximum, minimum, average. A rule not listed fails the query.
    std::map<int, std::vector<float>> ruleTemperatures;
    FrameSource frames;
};

// Ends every simulated stream (joining its thread), forgets all devices,
// the local addresses, the capture mapping and the call log, and turns
// the simulation on.
void Reset();
bool Active();

// Each returns the device's id.
int AddMindDevice(const MindDevice& device);
int AddMvsDevice(const MvsDevice& device);
int AddNetDevice(const NetDevice& device);
// Local IPv4 addresses the network SDK reports.
void SetLocalAddresses(const std::vector<std::string>& addresses);
// Capture device `index` opens this file (a video, or an image sequence
// pattern such as "dir/img_%03d.png").
void MapCaptureDevice(int index, const std::string& path);

// Faults. A vanished device is no longer enumerated and delivers nothing;
// a stopped device stays present but delivers no more frames.
void SetVanished(int deviceId, bool vanished);
void SetFramesStopped(int deviceId, bool stopped);
// From now on opening the device fails with `error` (0: opens again):
// CameraInit, MV_CC_OpenDevice or the network login.
void SetOpenFailure(int deviceId, int error);

// One line per control call ("CameraSetAnalogGain 164"), frame calls
// excepted, in call order.
std::vector<std::string> CallLog();
void ClearCallLog();
// The arguments of the last logged call of that name; empty when none.
std::string LastCall(const std::string& name);
// How many calls of that name were logged.
int CallCount(const std::string& name);

// The SDK threads (frame callbacks, streams, players) still running.
int LiveThreadCount();
// Frames the device has delivered so far.
int FramesDelivered(int deviceId);
// What a network device holds for a configuration command (as last set).
std::vector<unsigned char> NetConfig(int deviceId, unsigned setCommand);

}  // namespace CameraSimulation
