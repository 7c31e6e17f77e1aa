#pragma once

// Camera family of an enumerated camera and of its view.
enum CameraType {
    CamNone = 0,  // no camera: the demo views
    CamMindVision = 6,
    CamHikrobot = 7,
    CamNetDvr = 8,  // network camera, also the thermal one
    CamCapture = 12,
};

// One camera found by the enumeration.
struct CameraEntry {
    int sdkIndex = 0;  // index of the device in its family's list
    int cameraType = CamNone;
    char serial[100] = {};
    char address[16] = {};  // network cameras only
};

// Devices of one family found at start-up.
struct CameraTypeCount {
    int cameraType = CamNone;
    int count = 0;
};
