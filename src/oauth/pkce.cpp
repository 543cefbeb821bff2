/*
 * Makes PKCE values. randomToken base64url-encodes 32 bytes from the system generator into 43
 * characters, and challengeOf encodes the SHA-256 of a verifier the same way, also into 43
 * characters.
 */
#include "pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace Pkce {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QByteArray randomToken() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toBase64(kBase64Url);
}

QByteArray challengeOf(const QByteArray& verifier) {
  return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
}

Pair make() {
  Pair pair;
  pair.verifier = randomToken();
  pair.challenge = challengeOf(pair.verifier);
  return pair;
}

}  // namespace Pkce
