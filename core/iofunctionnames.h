#pragma once

#include <QString>

constexpr int kIoFunctionRows = 47;

// IO function names of the multi-detection type, by row and language (constant
// after static initialisation):
// rows 0-13 output functions, 14-29 input functions, 31-38 captions of the
// configurable outputs, 39-46 of the configurable inputs.
extern QString gIoFunctionNames[kIoFunctionRows][4];
