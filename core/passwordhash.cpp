/*
 * Makes and checks salted password hashes stored as four fields joined by '$'. Make writes the
 * iteration count and salt into the text, and Matches reads them back through Parse to repeat the
 * same derivation and compare the digests.
 */
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

constexpr char kMethod[] = "pbkdf2-sha256";
// Used for new hashes only. Matches takes the count from the stored text, so changing this leaves
// existing hashes usable.
constexpr int kIterations = 10000;
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

QByteArray Digest(const QString& secret, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                              iterations, kDigestBytes);
}

struct Parsed {
    bool ok = false;
    int iterations = 0;
    QByteArray salt;
    QByteArray digest;
};

Parsed Parse(const QByteArray& stored)
{
    Parsed p;
    const QList<QByteArray> parts = stored.split('$');
    // Base64 has no '$', so a well-formed hash splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kMethod)
        return p;
    bool numeric = false;
    p.iterations = parts[1].toInt(&numeric);
    p.salt = QByteArray::fromBase64(parts[2]);
    p.digest = QByteArray::fromBase64(parts[3]);
    // The upper limit bounds the time a damaged count could cost in Matches.
    p.ok = numeric && p.iterations > 0 && p.iterations <= 1000000 && !p.salt.isEmpty()
           && p.digest.size() == kDigestBytes;
    return p;
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

namespace PasswordHash {

QByteArray Make(const QString& secret)
{
    QByteArray salt(kSaltBytes, '\0');
    // Fills the 16 bytes as four 32-bit words, so the salt size must stay a multiple of four.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return QByteArray(kMethod) + '$' + QByteArray::number(kIterations) + '$' + salt.toBase64() + '$'
           + Digest(secret, salt, kIterations).toBase64();
}

bool IsHash(const QByteArray& stored)
{
    return Parse(stored).ok;
}

bool Matches(const QString& typed, const QByteArray& stored)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    const Parsed p = Parse(stored);
    // A stored text that is not a hash matches nothing, not even itself.
    return p.ok && SameBytes(Digest(typed, p.salt, p.iterations), p.digest);
}

}  // namespace PasswordHash
