#pragma once

#include <functional>

// The settings screen's shutdown, also the end of a camera renumbering:
// asks "Be sure to turn off the power?"; on yes runs `confirmSettings` (the
// settings screen's Confirm, when there is one), saves the live parameters,
// records the shutdown and gives the IO side a second; then asks "Whether to
// restart the system?" and only after that answer closes the three core
// databases and runs "reboot" (yes) or "init 0". The databases stay open
// while the question is up, since the cycle goes on recording meanwhile.
// Returns false when the operator declined the first question.
bool RunShutDownAction(const std::function<void()>& confirmSettings = {});
