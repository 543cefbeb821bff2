#pragma once

#include <QTcpSocket>

// The two ways a scripted server ends a connection that Qt has no call
// for, on the socket's own descriptor.
namespace PeerClosing {
// Stops sending (the client reads its end) but goes on reading.
void halfClose(QTcpSocket& socket);
// Makes the close that follows a reset (RST) instead of an orderly end.
void resetOnClose(QTcpSocket& socket);
// Whether the socket still hears the client's close after halfClose: under
// Wine it does not (the client does close), so the server cannot wait for it.
extern const bool kCloseHeardAfterHalfClose;
}  // namespace PeerClosing
