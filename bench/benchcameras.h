#pragma once

#include "camerasimulation.h"

#include <string>
#include <vector>

// Adds `count` simulated mono MindVision cameras of 1280 x 1024, the
// cameras of every benchmark; returns their device ids.
inline std::vector<int> AddBenchCameras(int count)
{
    std::vector<int> ids;
    for (int c = 0; c < count; ++c) {
        CameraSimulation::MindDevice device;
        device.serial = "BENCHCAM" + std::to_string(c);
        device.monoSensor = true;
        device.maxWidth = 1280;
        device.maxHeight = 1024;
        ids.push_back(CameraSimulation::AddMindDevice(device));
    }
    return ids;
}
