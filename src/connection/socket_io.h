#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>
#include <cstdint>

// The system's own socket calls, as the connector and the streams make
// them: one file per system (socket_io_posix.cpp, socket_io_win.cpp).
// A socket is an int (Windows' socket handles are small numbers too), and
// an error is the system's own number: errno, or a Windows Sockets number.
namespace SocketIo {

// Opens a non-blocking TCP socket (not inherited by child processes) and
// starts connecting it to address:port. `pending`: the connect goes on in
// the background; the socket turns writable when it has ended.
struct Start {
  int socket = -1;   // -1: failed with `error`
  int error = 0;     // when not pending and not connected
  bool pending = false;
};
Start startConnect(const QHostAddress& address, std::uint16_t port);

// The outcome of a background connect: 0 connected, else the error.
int connectError(int socket);

void close(int socket);

// What one call moved, or -1 with the error in `error`.
qint64 send(int socket, const char* data, qint64 size, int& error);
qint64 receive(int socket, char* data, qint64 size, int& error);

bool interrupted(int error);  // try again at once
bool wouldBlock(int error);   // try again when the socket is ready
// The error a reset reports that only answered bytes sent after the
// server had closed its side: for the dialogue a close by the server.
bool peerClosedBeforeSend(int error);
// The error for an address that gave no answer in time.
int timedOut();

// The Windows Sockets number the mail dialogues know for an error.
std::int16_t windowsNumber(int error);
// The system's words for an error.
QString describe(int error);

// The failure number of a name that did not resolve: 11001 no such name,
// 11004 a name without an address. Blocks on the lookup.
std::int16_t lookupFailureNumber(const QString& host);

}  // namespace SocketIo
