/*
 * Stores and checks the service code and the camera login through short-lived QSettings objects,
 * all opened on the same INI file. Nothing is cached, so each call sees the file's current state.
 * The setters write first and then narrow the file's permissions; the getters fall back to
 * built-in values.
 */
#include "accesssettings.h"

#include "passwordhash.h"

#include <QFile>
#include <QSettings>

namespace {

const char kDefaultServiceCode[] = "7158";
const char kDefaultCameraUser[] = "admin";
const char kDefaultCameraPassword[] = "kvmt7093";

void RestrictToOwner()
{
    QFile::setPermissions(AccessSettings::FilePath(), QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

namespace AccessSettings {

QString FilePath() { return QStringLiteral("security.ini"); }

bool ServiceCodeMatches(const QString& code)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    const QByteArray stored = settings.value(QStringLiteral("serviceCode")).toByteArray();
    // A missing key yields an empty value, which is no hash, so the delivered code applies until
    // SetServiceCode has stored one.
    if (!PasswordHash::IsHash(stored))
        return code == QLatin1String(kDefaultServiceCode);
    return PasswordHash::Matches(code, stored);
}

void SetServiceCode(const QString& code)
{
    {
        // The inner scope matters: QSettings writes the file when it is destroyed, so the
        // permissions are set on a file that already exists with the new content.
        QSettings settings(FilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("serviceCode"), PasswordHash::Make(code));
    }
    RestrictToOwner();
}

QString CameraUser()
{
    return QSettings(FilePath(), QSettings::IniFormat)
        .value(QStringLiteral("cameraUser"), QString::fromLatin1(kDefaultCameraUser))
        .toString();
}

QString CameraPassword()
{
    return QSettings(FilePath(), QSettings::IniFormat)
        .value(QStringLiteral("cameraPassword"), QString::fromLatin1(kDefaultCameraPassword))
        .toString();
}

void SetCameraLogin(const QString& user, const QString& password)
{
    {
        QSettings settings(FilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("cameraUser"), user);
        settings.setValue(QStringLiteral("cameraPassword"), password);
    }
    RestrictToOwner();
}

}  // namespace AccessSettings
