#include "stop_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's ends: the handler writes, the event loop reads. One object at
// a time holds them.
int pipeEnds[2] = {-1, -1};
struct sigaction formerInt {};
struct sigaction formerTerm {};

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  if (pipeEnds[0] != -1 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::takeBytes);
  struct sigaction action {};
  action.sa_handler = &StopSignals::onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &formerInt);
  ::sigaction(SIGTERM, &action, &formerTerm);
  armed_ = true;
}

StopSignals::~StopSignals() {
  if (!armed_) return;
  ::sigaction(SIGINT, &formerInt, nullptr);
  ::sigaction(SIGTERM, &formerTerm, nullptr);
  delete notifier_;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

// Async-signal-safe: write(2) only, errno kept for the code it interrupted.
void StopSignals::onSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = savedErrno;
}

void StopSignals::takeBytes() {
  char bytes[16];
  while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
  }
  emit stopRequested();
}
