#include "tls_renegotiation.h"

// Schannel, Qt's TLS backend on Windows, gives no handle on its session to
// switch renegotiation off from outside; the system's own policy applies.
// A certificate presented in a renegotiation is not checked against the
// server's name here: a known gap of the Windows build.
void TlsRenegotiation::prepare() {}

void TlsRenegotiation::watchForNewSession() {}

bool TlsRenegotiation::refuseOnNewSession() { return true; }
