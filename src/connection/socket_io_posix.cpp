/*
 * Carries out SocketIo on POSIX systems. startConnect turns a QHostAddress into a sockaddr and
 * opens a non-blocking, close-on-exec TCP socket; a connect still under way is handed back
 * pending, for the caller to wait until the socket is writable and then read connectError. send
 * and receive pass errno back through `error`. windowsNumber folds errno values into the Windows
 * Sockets numbers the dialogues know.
 */
#include "socket_io.h"

#include "connection_errors.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SocketIo {
namespace {

// The address as connect() takes it.
socklen_t toSockaddr(const QHostAddress& address, std::uint16_t port, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6.sin6_addr, &bytes, sizeof in6.sin6_addr);
    // A link-local address names its interface ("fe80::1%eth0") or its index.
    const QString scope = address.scopeId();
    bool numeric = false;
    const uint index = scope.toUInt(&numeric);
    // A scope that parses as a number is used as the index itself; any other is looked up as an
    // interface name, and if_nametoindex gives 0 for an empty or unknown name, which leaves the
    // address without a scope.
    in6.sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
    return sizeof in6;
  }
  auto& in4 = reinterpret_cast<sockaddr_in&>(out);
  in4.sin_family = AF_INET;
  in4.sin_port = htons(port);
  in4.sin_addr.s_addr = htonl(address.toIPv4Address());
  return sizeof in4;
}

}  // namespace

Start startConnect(const QHostAddress& address, std::uint16_t port) {
  sockaddr_storage target{};
  const socklen_t length = toSockaddr(address, port, target);
  Start start;
  start.socket = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (start.socket < 0) {
    start.error = errno;
    return start;
  }
  int rc;
  do {
    rc = ::connect(start.socket, reinterpret_cast<const sockaddr*>(&target), length);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return start;
  // The socket stays open here; its outcome is read later through connectError.
  if (errno == EINPROGRESS) {
    start.pending = true;
    return start;
  }
  start.error = errno;
  ::close(start.socket);
  start.socket = -1;
  return start;
}

int connectError(int socket) {
  int pending = 0;
  socklen_t length = sizeof pending;
  // If getsockopt itself fails, its own errno is reported as the connect's error.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) pending = errno;
  return pending;
}

void close(int socket) { ::close(socket); }

qint64 send(int socket, const char* data, qint64 size, int& error) {
  // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE, which
  // peerClosedBeforeSend then recognises.
  const ssize_t n = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
  error = n < 0 ? errno : 0;
  return n;
}

qint64 receive(int socket, char* data, qint64 size, int& error) {
  const ssize_t n = ::recv(socket, data, size_t(size), 0);
  error = n < 0 ? errno : 0;
  return n;
}

bool interrupted(int error) { return error == EINTR; }

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool peerClosedBeforeSend(int error) { return error == EPIPE; }

int timedOut() { return ETIMEDOUT; }

std::int16_t windowsNumber(int error) {
  using namespace WsaError;
  switch (error) {
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNRESET:
      return WSAECONNRESET;
    case ENETUNREACH:
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return WSAENOBUFS;
    default:
      // Any errno not listed above becomes WSAENETDOWN.
      return WSAENETDOWN;
  }
}

QString describe(int error) { return qt_error_string(error); }

// Looks the name up once more to tell a name that does not exist from one
// that exists without an address, which QHostInfo reports alike.
std::int16_t lookupFailureNumber(const QString& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result);
  if (result) ::freeaddrinfo(result);
  // Every result other than EAI_NODATA is reported as WSAHOST_NOT_FOUND.
  return rc == EAI_NODATA ? WsaError::WSANO_DATA : WsaError::WSAHOST_NOT_FOUND;
}

}  // namespace SocketIo
