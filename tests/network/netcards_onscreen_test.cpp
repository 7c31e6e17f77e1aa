// The network settings dialog and the card dialogs come up whole above the
// full-screen main window on a real X server without a window manager, as
// on the panel, at the three screen sizes of the layouts, with their
// confirm and cancel buttons on the screen. The checks run in
// netcardsonscreenhelper on a private Xvfb; without Xvfb the test is
// skipped.
#include "onscreen.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(NetCardsOnScreenTest, NetworkDialogsShowWholeAboveTheMainWindowWithTheirWaysBack)
{
    if (!XvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb): the dialogs cannot be checked on a real X server";
    RunHelperOnEveryScreenSize(QStringLiteral(NETCARDS_ONSCREEN_HELPER),
                               QStringLiteral("wireless card dialog cancel"));
}

}  // namespace
