#pragma once

#include <QByteArray>

// Proof Key for Code Exchange (RFC 7636) with S256, and the state of an
// authorization request: random values from the system's generator.
namespace Pkce {

struct Pair {
  QByteArray verifier;   // 43 characters of base64url (32 random bytes)
  QByteArray challenge;  // BASE64URL(SHA-256(verifier)), no padding
};

Pair make();
// The S256 challenge of a verifier.
QByteArray challengeOf(const QByteArray& verifier);
// 32 random bytes, base64url without padding.
QByteArray randomToken();

}  // namespace Pkce
