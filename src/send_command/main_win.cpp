// talvenor-send.exe: Windows has no SIGPIPE (a send to a server gone away
// fails with an error the connection reports), so nothing is switched off.
#include "send_command.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("talvenor-send"));
  const int status = static_cast<int>(SendCommand::run(QCoreApplication::arguments()));
  // Only the output is flushed: the rest is memory the process gives back.
  std::fflush(nullptr);
  std::_Exit(status);
}
