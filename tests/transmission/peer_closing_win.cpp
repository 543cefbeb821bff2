/*
 * Winsock forms: shutdown with SD_SEND, the zero-timeout linger passed as const char* as Winsock
 * asks, and the client's close not awaited.
 */
#include "peer_closing.h"

#include <winsock2.h>

const bool PeerClosing::kCloseHeardAfterHalfClose = false;

void PeerClosing::halfClose(QTcpSocket& socket) {
  ::shutdown(static_cast<SOCKET>(socket.socketDescriptor()), SD_SEND);
}

void PeerClosing::resetOnClose(QTcpSocket& socket) {
  const linger hard{1, 0};
  ::setsockopt(static_cast<SOCKET>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&hard), sizeof hard);
}
