#include "visionlib.h"

// Until the main window reads the screen, assume the demo camera's frame on
// a screen of the same size.
int gShowW = 1920;
int gShowH = 1080;
int gImageW = 1920;
int gImageH = 1080;
