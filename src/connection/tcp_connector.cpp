#include "tcp_connector.h"

#include "certificate_name.h"

#include "connection_errors.h"
#include "socket_io.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>

namespace {

// As long as a further address is left, one that does not answer is given
// this long before the next is tried; the last one waits for the system.
constexpr int kAddressTimeoutMs = 30000;

}  // namespace

TcpConnector::TcpConnector(QObject* parent) : QObject(parent) {
  addressTimer_.setSingleShot(true);
  addressTimer_.setInterval(kAddressTimeoutMs);
  connect(&addressTimer_, &QTimer::timeout, this, &TcpConnector::onAddressTimedOut);
}

TcpConnector::~TcpConnector() {
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  giveUp();
}

void TcpConnector::dispose() {
  blockSignals(true);
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  lookupId_ = -1;
  giveUp();
  lifetime_.dispose();
}

std::int16_t TcpConnector::ErrorNumber(int errnum) { return SocketIo::windowsNumber(errnum); }

void TcpConnector::start(const QString& host, std::uint16_t port) {
  const DeleteWhenIdle::Call call(lifetime_);
  host_ = host;
  port_ = port;
  // An address written out needs no look-up (nor its round trip through
  // the look-up's thread or cache); an IPv6 one may come in brackets.
  const QHostAddress literal = CertificateName::addressIn(host);
  if (!literal.isNull()) {
    start(QList<QHostAddress>{literal}, port);
    return;
  }
  lookupId_ = QHostInfo::lookupHost(host, this, &TcpConnector::onLookedUp);
}

void TcpConnector::start(const QList<QHostAddress>& addresses, std::uint16_t port) {
  port_ = port;
  addresses_ = addresses;
  emit connecting();
  tryNextAddress();
}

void TcpConnector::onLookedUp(const QHostInfo& info) {
  const DeleteWhenIdle::Call call(lifetime_);
  lookupId_ = -1;
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
    classifyLookupFailure();
    return;
  }
  start(info.addresses(), port_);
}

// Tries the addresses in order until one answers; the error of the last one
// tried is the one reported.
void TcpConnector::tryNextAddress() {
  while (!addresses_.isEmpty()) {
    const QHostAddress address = addresses_.takeFirst();
    const SocketIo::Start start = SocketIo::startConnect(address, port_);
    descriptor_ = start.socket;
    if (descriptor_ >= 0 && !start.pending) {
      finishAddress(0);
      return;
    }
    if (descriptor_ < 0) {
      lastError_ = start.error;
      continue;
    }
    writable_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
    connect(writable_, &QSocketNotifier::activated, this, &TcpConnector::onWritable);
    if (!addresses_.isEmpty()) addressTimer_.start();
    return;
  }
  emit failed(ErrorNumber(lastError_), SocketIo::describe(lastError_));
}

void TcpConnector::onWritable() {
  const DeleteWhenIdle::Call call(lifetime_);
  const int pending = SocketIo::connectError(descriptor_);
  finishAddress(pending);
}

void TcpConnector::onAddressTimedOut() {
  const DeleteWhenIdle::Call call(lifetime_);
  finishAddress(SocketIo::timedOut());
}

// The attempt on the current address has ended: connected (0) or failed.
void TcpConnector::finishAddress(int errnum) {
  if (errnum == 0) {
    stopWaiting();
    emit connected(std::exchange(descriptor_, -1));
    return;
  }
  lastError_ = errnum;
  giveUp();
  tryNextAddress();
}

void TcpConnector::stopWaiting() {
  addressTimer_.stop();
  delete writable_;
  writable_ = nullptr;
}

void TcpConnector::giveUp() {
  stopWaiting();
  if (descriptor_ >= 0) SocketIo::close(descriptor_);
  descriptor_ = -1;
}

void TcpConnector::classifyLookupFailure() {
  const QPointer<TcpConnector> self(this);
  QThreadPool::globalInstance()->start([self, host = host_] {
    const std::int16_t number = SocketIo::lookupFailureNumber(host);
    // Back on the user-interface thread; dropped when the connector was
    // given up meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, number] {
          if (!self) return;
          const DeleteWhenIdle::Call call(self->lifetime_);
          emit self->failed(number, number == WsaError::WSANO_DATA
                                        ? QStringLiteral("Valid name, no data record of requested type")
                                        : QStringLiteral("Host not found"));
        },
        Qt::QueuedConnection);
  });
}
