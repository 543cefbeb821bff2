#include "tls_renegotiation.h"

#include <QSslSocket>

#include <cstdint>
#include <dlfcn.h>
#include <utility>

namespace {

// A TLS 1.2 server may start a second handshake at any time and present
// another certificate in it; Qt checks the certificate only at the first.
// The connection therefore refuses renegotiation in OpenSSL itself
// (SSL_OP_NO_RENEGOTIATION: a request is answered with a no_renegotiation
// alert, and the stream then fails). Qt does not hand out its SSL object:
// OpenSSL tells each new one to a callback of an ex-data index, on the
// thread that makes it, and Qt makes it inside startClientEncryption().
// The library is the one Qt has loaded already (RTLD_NOLOAD).

constexpr std::uint64_t kNoRenegotiation = std::uint64_t(1) << 30;  // SSL_OP_NO_RENEGOTIATION
constexpr int kExDataOfSsl = 0;                                     // CRYPTO_EX_INDEX_SSL

thread_local void* newestSsl = nullptr;  // the SSL object this thread made last

extern "C" void noteNewSsl(void* ssl, void*, void*, int, long, void*) { newestSsl = ssl; }

struct OpenSslOptions {
  using SetOptions = std::uint64_t (*)(void*, std::uint64_t);
  using GetOptions = std::uint64_t (*)(const void*);
  SetOptions set = nullptr;  // none unless noteNewSsl is told of each new SSL object
  GetOptions get = nullptr;
};

const OpenSslOptions& openSslOptions() {
  static const OpenSslOptions options = [] {
    OpenSslOptions found;
    if (!QSslSocket::supportsSsl()) return found;  // loads OpenSSL if it is Qt's backend
    void* library = nullptr;
    for (const char* name : {"libssl.so.3", "libssl.so.1.1"})
      if ((library = dlopen(name, RTLD_NOLOAD | RTLD_LAZY)) != nullptr) break;
    if (library == nullptr) return found;
    using NewIndex = int (*)(int, long, void*, decltype(&noteNewSsl), void*, void*);
    const auto newIndex = reinterpret_cast<NewIndex>(dlsym(library, "CRYPTO_get_ex_new_index"));
    if (newIndex == nullptr || newIndex(kExDataOfSsl, 0, nullptr, &noteNewSsl, nullptr, nullptr) < 0) return found;
    found.set = reinterpret_cast<OpenSslOptions::SetOptions>(dlsym(library, "SSL_set_options"));
    found.get = reinterpret_cast<OpenSslOptions::GetOptions>(dlsym(library, "SSL_get_options"));
    return found;
  }();
  return options;
}

}  // namespace

void TlsRenegotiation::prepare() { (void)openSslOptions(); }

void TlsRenegotiation::watchForNewSession() {
  (void)openSslOptions();
  newestSsl = nullptr;
}

bool TlsRenegotiation::refuseOnNewSession() {
  void* const ssl = std::exchange(newestSsl, nullptr);
  const OpenSslOptions& options = openSslOptions();
  if (ssl == nullptr || options.set == nullptr || options.get == nullptr) return false;
  options.set(ssl, kNoRenegotiation);
  return (options.get(ssl) & kNoRenegotiation) != 0;
}
