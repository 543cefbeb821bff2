// Any answer of a token endpoint parses within its bounds: a token read
// from it is printable ASCII of bounded length (it goes into an SMTP
// command and into Data.ini), and the words shown are bounded and clean.
#include "token_response.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
bool printableToken(const QString& token) {
  if (token.size() > TokenResponse::kMaxTokenChars) return false;
  for (const QChar c : token)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
  const TokenResponse response = TokenResponse::parse(body);
  if (!printableToken(response.accessToken) || !printableToken(response.refreshToken)) std::abort();
  if (response.errorDescription.size() > TokenResponse::kMaxErrorChars) std::abort();
  for (const QChar c : response.errorDescription + response.error)
    if (c.category() == QChar::Other_Control) std::abort();
  if (response.expiresInSeconds && (*response.expiresInSeconds < 0 ||
                                    *response.expiresInSeconds > TokenResponse::kMaxExpiresInSeconds))
    std::abort();
  if (!response.parsed && !(response.accessToken.isEmpty() && response.error.isEmpty())) std::abort();
  return 0;
}
