// The shared dialogs and keyboards come up above the full-screen main window
// on a real X server without a window manager, as on the panel, at the
// three screen sizes of the layouts. The checks run in onscreenhelper on a
// private Xvfb; without Xvfb the test is skipped.
#include "onscreen.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(UiOnScreenTest, SharedDialogsAndKeyboardsShowAboveTheMainWindowWithoutAWindowManager)
{
    if (!XvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb): the dialogs cannot be checked on a real X server";
    RunHelperOnEveryScreenSize(QStringLiteral(ONSCREEN_HELPER), QStringLiteral("message box again"));
}

}  // namespace
