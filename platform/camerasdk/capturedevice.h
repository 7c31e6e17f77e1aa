#pragma once

#include <opencv2/videoio.hpp>

// Opening and tuning of OpenCV capture devices. Both catch OpenCV's
// exceptions and report them as failure. Under simulation an index opens
// the file a test mapped to it (any other index fails) and every property
// write is also recorded in the call log.

// Opens capture device `index` with any backend.
bool OpenCaptureDevice(cv::VideoCapture& capture, int index);

// Sets one property of the device opened at `index`.
bool SetCaptureProperty(cv::VideoCapture& capture, int index, int property, double value);
