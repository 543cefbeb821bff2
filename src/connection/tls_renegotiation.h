#pragma once

// A TLS 1.2 server may start a second handshake at any time and present
// another certificate in it; Qt checks the certificate only at the first.
// Every connection therefore refuses renegotiation in the TLS library
// itself: a request is answered with a no_renegotiation alert, and the
// stream then fails. One file per system (the library differs).
namespace TlsRenegotiation {

// Finds the library's switch ahead of the first connection (any thread).
void prepare();

// Called right before QSslSocket::startClientEncryption(), on its thread.
void watchForNewSession();

// Called right after it: renegotiation switched off on the session Qt has
// just made; false when that cannot be done (the connection must not go on).
bool refuseOnNewSession();

}  // namespace TlsRenegotiation
