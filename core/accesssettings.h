#pragma once

#include <QString>

// Settings that must not live in code: the four-digit service access code
// (kept only as a hash) and the login of the network cameras. They are
// kept in "security.ini" in the working folder, readable by the program's
// user only; a missing file or key gives the delivered defaults.
namespace AccessSettings {

QString FilePath();  // "security.ini"

// Whether `code` is the service access code.
bool ServiceCodeMatches(const QString& code);
// Replaces the service access code (stored hashed).
void SetServiceCode(const QString& code);

QString CameraUser();
QString CameraPassword();
void SetCameraLogin(const QString& user, const QString& password);

}  // namespace AccessSettings
