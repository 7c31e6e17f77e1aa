#pragma once

// Makes a QCoreApplication for tests that need Qt's event machinery, once
// per process; a test that made another application keeps it.
void EnsureCoreApplication();
