#pragma once

// Brings the process up to the point where the main window can be built:
// IO privilege, panel device, application object, locale codec, logging,
// simulated cameras when the working folder has the simulation file,
// networking client, locks and frame flags, text table and pictures.
// Objects that already exist are kept.
void BringUpProcess(int& argc, char** argv);
