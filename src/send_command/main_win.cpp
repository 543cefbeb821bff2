// talvenor-send.exe: Windows has no SIGPIPE (a send to a server gone away
// fails with an error the connection reports), so nothing is switched off.
#include "send_command.h"

#include <QCoreApplication>

#include <cstdio>

#include <windows.h>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("talvenor-send"));
  const int status = static_cast<int>(SendCommand::run(QCoreApplication::arguments()));
  // Only the output is flushed: the rest is memory the process gives back.
  std::fflush(nullptr);
  // Not std::_Exit: on Windows that still runs every DLL's detach code (Qt's
  // TLS plugin and the system's TLS among them), which is no part of a quick
  // exit. Under Wine the command crashed now and then after a refused login,
  // most likely there, with the connection still closing.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;  // not reached
}
