#pragma once

#include <functional>

// How a camera view wakes the side menu on a touch. The main window fills
// these in with its menu; the views do not depend on the cycle library.
// Members left empty do nothing (a hidden check then answers "not hidden").
struct SideMenuHook {
    std::function<bool()> isHidden;
    std::function<void()> show;
    // Expands a collapsed menu; nothing when it is expanded.
    std::function<void()> expand;
    // (Re)starts the timer that collapses the menu again.
    std::function<void(int ms)> restartCollapseTimer;
};

extern SideMenuHook gSideMenuHook;
