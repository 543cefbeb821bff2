#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break, the console closed)
// while the object lives: instead of ending the process
// where it stands, each one becomes the signal stopRequested, delivered by
// the event loop. The handler only writes a byte to a pipe (all a signal
// handler may safely do); the loop reads it. The former handlers come back
// when the object goes. One object at a time; one file per system.
class StopSignals : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The pipe and the handlers are in place.
  bool armed() const { return armed_; }

 signals:
  void stopRequested();

 private:
  static void onSignal(int number);
  void takeBytes();

  QSocketNotifier* notifier_ = nullptr;
  bool armed_ = false;
};
