// Windows Sockets: the errors are the system's own numbers, which are the
// very ones the mail dialogues know.
#include "socket_io.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>

namespace SocketIo {
namespace {

// The address as connect() takes it.
int toSockaddr(const QHostAddress& address, std::uint16_t port, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6.sin6_addr, &bytes, sizeof in6.sin6_addr);
    // A link-local address names its interface or its index.
    const QString scope = address.scopeId();
    bool numeric = false;
    const uint index = scope.toUInt(&numeric);
    in6.sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
    return sizeof in6;
  }
  auto& in4 = reinterpret_cast<sockaddr_in&>(out);
  in4.sin_family = AF_INET;
  in4.sin_port = htons(port);
  in4.sin_addr.s_addr = htonl(address.toIPv4Address());
  return sizeof in4;
}

// Qt starts Windows Sockets for its own classes; the connector may come
// first, and every WSAStartup has its WSACleanup at exit.
void ensureStarted() {
  static const struct Started {
    Started() {
      WSADATA data;
      ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Started() { ::WSACleanup(); }
  } started;
}

}  // namespace

Start startConnect(const QHostAddress& address, std::uint16_t port) {
  ensureStarted();
  sockaddr_storage target{};
  const int length = toSockaddr(address, port, target);
  Start start;
  const SOCKET s = ::WSASocketW(target.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    start.error = ::WSAGetLastError();
    return start;
  }
  start.socket = int(s);
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
      (::connect(s, reinterpret_cast<const sockaddr*>(&target), length) != 0 &&
       ::WSAGetLastError() != WSAEWOULDBLOCK)) {
    start.error = ::WSAGetLastError();
    ::closesocket(s);
    start.socket = -1;
    return start;
  }
  // Windows reports even a loopback connect as under way; one that has
  // ended already is told here, since a notifier made after the end may
  // hear nothing of it (Wine posts no event then).
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval now{0, 0};
  if (::select(0, nullptr, &writable, &failed, &now) > 0) {
    if (!FD_ISSET(s, &failed)) return start;  // connected
    start.error = connectError(start.socket);
    if (start.error == 0) start.error = WSAECONNREFUSED;
    ::closesocket(s);
    start.socket = -1;
    return start;
  }
  start.pending = true;
  return start;
}

int connectError(int socket) {
  int pending = 0;
  int length = sizeof pending;
  if (::getsockopt(SOCKET(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) != 0)
    pending = ::WSAGetLastError();
  return pending;
}

void close(int socket) { ::closesocket(SOCKET(socket)); }

qint64 send(int socket, const char* data, qint64 size, int& error) {
  const int n = ::send(SOCKET(socket), data, int(qMin<qint64>(size, 1 << 30)), 0);
  error = n == SOCKET_ERROR ? ::WSAGetLastError() : 0;
  return n == SOCKET_ERROR ? -1 : n;
}

qint64 receive(int socket, char* data, qint64 size, int& error) {
  const int n = ::recv(SOCKET(socket), data, int(qMin<qint64>(size, 1 << 30)), 0);
  error = n == SOCKET_ERROR ? ::WSAGetLastError() : 0;
  return n == SOCKET_ERROR ? -1 : n;
}

bool interrupted(int error) { return error == WSAEINTR; }

bool wouldBlock(int error) { return error == WSAEWOULDBLOCK; }

// Windows reports such a reset as one (10053 or 10054); there is no
// separate number for it.
bool peerClosedBeforeSend(int) { return false; }

int timedOut() { return WSAETIMEDOUT; }

std::int16_t windowsNumber(int error) {
  if (error > 0 && error <= 0x7FFF) return std::int16_t(error);
  return WSAENETDOWN;
}

QString describe(int error) { return qt_error_string(error); }

// Windows' getaddrinfo answers with the Windows Sockets numbers themselves
// (the macros of winsock2.h are the numbers connection_errors.h names).
std::int16_t lookupFailureNumber(const QString& host) {
  ensureStarted();
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* result = nullptr;
  const int rc = ::GetAddrInfoW(reinterpret_cast<const wchar_t*>(host.utf16()), nullptr, &hints, &result);
  if (result) ::FreeAddrInfoW(result);
  return rc == WSANO_DATA ? WSANO_DATA : WSAHOST_NOT_FOUND;
}

}  // namespace SocketIo
