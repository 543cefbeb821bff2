#include "stop_signals.h"

#include <QMetaObject>

#include <mutex>

#include <windows.h>

namespace {

// The console calls its handler on a thread of its own: the listening
// object is reached under the lock its destructor also takes.
std::mutex listeningLock;
StopSignals* listening = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  const std::lock_guard lock(listeningLock);
  if (listening == nullptr) return FALSE;
  QMetaObject::invokeMethod(listening, &StopSignals::stopRequested, Qt::QueuedConnection);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  const std::lock_guard lock(listeningLock);
  if (listening != nullptr || !SetConsoleCtrlHandler(&onConsoleEvent, TRUE)) return;
  listening = this;
  armed_ = true;
}

StopSignals::~StopSignals() {
  if (!armed_) return;
  SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
  const std::lock_guard lock(listeningLock);
  listening = nullptr;
}
