#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Simulated cameras behind the SDK calls, for tests and, set up from the
// simulation file (LoadFromFile), for running the program on a machine
// without cameras. Nothing is simulated until Reset is called; the SDK
// calls then see only the devices added here. Added devices keep their id
// until the next Reset.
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

// The simulation file. When the program finds it in its working folder at
// start-up it sets the simulation up from it, so that the program runs with
// simulated cameras on a machine without any. A JSON object; every member is
// optional:
//
//   {
//     "mindvision": [ { "serial": "SIM-0001", "monoSensor": true,
//                       "maxWidth": 640, "maxHeight": 480,
//                       "frames": { "images": ["sim/cam1.png"], "intervalMs": 50 } } ],
//     "mvs":        [ { "manufacturer": "GEV", "serial": "MVS-0001",
//                       "ip": "192.168.1.10", "mask": "255.255.255.0", "hostIp": "192.168.1.2" } ],
//     "network":    [ { "address": "192.168.1.64", "serial": "NET-0001", "password": "secret",
//                       "ruleTemperatures": { "1": [80.5, 20.0, 45.2] } } ],
//     "localAddresses": ["192.168.1.2"],
//     "captureDevices": { "0": "sim/clip.avi" }
//   }
//
// Devices are added in the order listed, family by family as above. Their
// keys are the names of the fields of MindDevice, MvsDevice and NetDevice;
// a key left out keeps the field's default. "serial" is required in every
// family and "address" for network cameras. ip, mask and hostIp are dotted
// IPv4 addresses; commandReplies is an object of command: reply,
// failingCommands an array of commands, ruleTemperatures an object of rule
// id: [maximum, minimum, average]. Two further keys apply faults once the
// device is added: "vanished" and "framesStopped" (true or false).
//
// "frames" takes at most one of
//   "images":  image files, read again for every frame, in turn;
//   "video":   a video file, played in a loop;
//   "pattern": "ramp" (a horizontal gray ramp, also what a device without
//              frames shows) or "solid" (all one gray "level", 0 to 255);
// and "intervalMs", the time between frames (default 20).
// Because image files are read for every frame, the picture can be changed
// while the program runs; replace such a file by renaming a finished one
// over it, as a half-written file reads as no picture (the gray ramp).
// A source that blocks (a FIFO in place of an image file) holds up only the
// frames of its own camera, never the other SDK calls.
//
// Relative paths are taken from the folder the file is in; image and video
// files must exist when the file is loaded. Unknown keys, values of the
// wrong type or range, and missing required keys make the file malformed.
constexpr const char* kSimulationFileName = "camera-simulation.json";

// Resets the simulation and sets it up as the file says. On a file that
// cannot be read or is malformed it logs why, leaves the simulation off
// and without devices, and returns false.
bool LoadFromFile(const std::string& path);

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
// From the next open the device reports this sensor size (MindVision and
// MVS devices).
void SetSensorSize(int deviceId, int width, int height);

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
