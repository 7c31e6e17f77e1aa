/*
 * Forwards argc by reference, so the caller's variable must outlive this object.
 */
#include "mapplication.h"

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv) {}

MApplication::~MApplication() = default;
