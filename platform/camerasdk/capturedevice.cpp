/*
 * Opens and tunes OpenCV captures, with the simulation state deciding whether an index means a
 * mapped file or the real device. The simulation lock covers just the lookup and the logging, so
 * OpenCV's own calls run without it.
 */
#include "capturedevice.h"

#include "simulationstate.h"

namespace {

// False when nothing is simulated; else true with the file a test mapped
// to the index, or an empty path.
bool SimulatedPath(int index, std::string* path)
{
    std::lock_guard<std::mutex> lock(camsim::Mutex());
    camsim::State& s = camsim::S();
    if (!s.active)
        return false;
    // Logged before the lookup, so an index with no mapped file leaves a record too.
    camsim::Log("OpenCaptureDevice", index);
    const auto it = s.capturePaths.find(index);
    *path = it == s.capturePaths.end() ? std::string() : it->second;
    return true;
}

}  // namespace

bool OpenCaptureDevice(cv::VideoCapture& capture, int index)
{
    try {
        std::string path;
        // An empty path fails here and does not fall through to the real device below.
        if (SimulatedPath(index, &path))
            return !path.empty() && capture.open(path, cv::CAP_ANY) && capture.isOpened();
        return capture.open(index, cv::CAP_ANY) && capture.isOpened();
    } catch (const cv::Exception&) {
        return false;
    }
}

bool SetCaptureProperty(cv::VideoCapture& capture, int index, int property, double value)
{
    {
        std::lock_guard<std::mutex> lock(camsim::Mutex());
        if (camsim::S().active)
            camsim::Log("SetCaptureProperty", index, property, value);
    }
    try {
        return capture.set(property, value);
    } catch (const cv::Exception&) {
        return false;
    }
}
