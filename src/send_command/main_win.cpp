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
  // Not std::_Exit: on Windows it still calls every DLL's detach code, and
  // those of Qt's TLS plugin and the system's TLS ran while a connection
  // was still closing (a refused login ends the send at once); under Wine
  // that crashed now and then after the status was decided.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;  // not reached
}
