#pragma once

#include <QByteArray>
#include <QString>

// Passwords and access codes are kept only as salted one-way hashes:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>", 89 bytes,
// which fits the 99 bytes the parameter record has for it.
namespace PasswordHash {

// A new hash of `secret` with a fresh random salt.
QByteArray Make(const QString& secret);

// Whether `stored` is in the hash form (rather than an old clear text).
bool IsHash(const QByteArray& stored);

// Whether `typed` is the secret behind `stored`. An empty stored value is
// no password: only an empty entry matches it.
bool Matches(const QString& typed, const QByteArray& stored);

}  // namespace PasswordHash
