#pragma once

#include <QString>

// Passwords as Argon2id hashes (libsodium's string form, salt and costs
// included). The plain password is never kept.
namespace PasswordHash {

// At least this many characters.
constexpr int kMinLength = 10;

// Empty when libsodium cannot be used or has no memory for the hash.
QString hash(const QString &password);
bool verify(const QString &hash, const QString &password);
// Spends the time of a verification, for a name that has no hash, so the
// answer's delay does not tell which names exist.
void verifyNothing(const QString &password);

} // namespace PasswordHash
