#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// The redirect target of a sign-in in the system browser (RFC 8252 7.3):
// http://127.0.0.1:<port>/ on a port the system picks, on the loopback
// address only. It takes exactly one connection and reads one request
// (GET / with a query, within kMaxRequestBytes): its answer is a short
// page, and then it closes; it serves nothing else, never redirects, and
// every later connection is refused, since nothing listens any more. The
// query must carry the state the sign-in sent, else the request is refused.
// It also closes after kLifetimeMs, or when destroyed.
class LoopbackListener : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLifetimeMs = 5 * 60 * 1000;
  static constexpr qsizetype kMaxRequestBytes = 16 * 1024;

  explicit LoopbackListener(QByteArray expectedState, QObject* parent = nullptr);
  ~LoopbackListener() override;

  // Starts listening; false when no port could be had.
  bool listen();
  // "http://127.0.0.1:<port>/".
  QString redirectUri() const;

  struct Result {
    enum class Outcome { Code, Denied, WrongState, BadRequest, TimedOut };
    Outcome outcome = Outcome::BadRequest;
    QString code;   // Code
    QString error;  // Denied: the provider's error (access_denied, …)
  };

 signals:
  // Exactly once, unless destroyed first.
  void finished(const LoopbackListener::Result& result);

 private:
  void onNewConnection();
  void onReadyRead();
  Result judge(const QByteArray& requestLine) const;
  void answer(const Result& result);
  void finish(const Result& result);

  QTcpServer server_;
  QPointer<QTcpSocket> client_;
  QByteArray request_;
  const QByteArray expectedState_;
  QTimer lifetime_;
  bool finished_ = false;
};

Q_DECLARE_METATYPE(LoopbackListener::Result)
