/*
 * POSIX forms: shutdown with SHUT_WR stops sending only, and SO_LINGER on with a zero timeout
 * makes the later close a reset.
 */
#include "peer_closing.h"

#include <sys/socket.h>

const bool PeerClosing::kCloseHeardAfterHalfClose = true;

void PeerClosing::halfClose(QTcpSocket& socket) {
  ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
}

void PeerClosing::resetOnClose(QTcpSocket& socket) {
  const linger hard{1, 0};
  ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}
