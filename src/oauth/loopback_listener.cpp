/*
 * Receives a single OAuth redirect on the loopback address. listen binds a port chosen by the
 * system and starts the lifetime timer, and redirectUri names that port. The first connection is
 * kept and the server is closed. The request is read until the end of its header or the size
 * limit, and its request line is judged on method, path, state, error and code. The browser then
 * gets a page, and finished is emitted exactly once, guarded by finished_.
 */
#include "loopback_listener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

using Outcome = LoopbackListener::Result::Outcome;

namespace {

// The time allowed both to read a request and to write the answer before the socket is aborted.
constexpr int kClientReadMs = 10 * 1000;

// Compares without returning early, so that timing tells nothing of the state.
bool sameState(const QByteArray& a, const QByteArray& b) {
  // An empty value never matches, not even against an empty expected state.
  if (a.size() != b.size() || a.isEmpty()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

QByteArray page(int status, const char* reason, const QString& text) {
  const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Talvenor</title></head><body><p>" +
                          text.toHtmlEscaped().toUtf8() + "</p></body></html>";
  // Content-Length counts the UTF-8 bytes of the html, and the text has been HTML-escaped before
  // going in.
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
         "Content-Length: " + QByteArray::number(html.size()) + "\r\n\r\n" + html;
}

}  // namespace

LoopbackListener::LoopbackListener(QByteArray expectedState, QObject* parent)
    : QObject(parent), expectedState_(std::move(expectedState)) {
  server_.setMaxPendingConnections(1);
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackListener::onNewConnection);
  lifetime_.setSingleShot(true);
  // Ends the sign-in when no usable request arrives within kLifetimeMs.
  connect(&lifetime_, &QTimer::timeout, this, [this] { finish({Outcome::TimedOut, {}, {}}); });
}

LoopbackListener::~LoopbackListener() {
  server_.close();
  // A client still being read is dropped; one being answered has left (finish).
  if (client_ && client_->parent() == this) client_->abort();
}

bool LoopbackListener::listen() {
  // The loopback address itself, never "any": nothing on the network can reach it.
  if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0)) return false;
  // The timer starts only once the port is bound; after a failed listen nothing runs.
  lifetime_.start(kLifetimeMs);
  return true;
}

QString LoopbackListener::redirectUri() const {
  // Port 0 at listen lets the system choose; serverPort gives the port that was chosen.
  return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
}

void LoopbackListener::onNewConnection() {
  QTcpSocket* socket = server_.nextPendingConnection();
  // One connection only: nothing listens after it.
  server_.close();
  if (!socket) return;
  socket->setParent(this);
  client_ = socket;
  connect(socket, &QTcpSocket::readyRead, this, &LoopbackListener::onReadyRead);
  // A socket that disconnects before being answered deletes itself.
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // Harmless after an answer: finish returns at once once finished_ is set.
  QTimer::singleShot(kClientReadMs, this, [this] { finish({Outcome::BadRequest, {}, {}}); });
}

void LoopbackListener::onReadyRead() {
  if (!client_ || finished_) return;
  // Never reads more than makes request_ one byte longer than kMaxRequestBytes; that extra byte
  // marks a request as too long.
  request_ += client_->read(kMaxRequestBytes + 1 - request_.size());
  const qsizetype headerEnd = request_.indexOf("\r\n\r\n");
  // Waits for more data while there is neither a header end nor an overflow.
  if (headerEnd < 0 && request_.size() <= kMaxRequestBytes) return;
  // Only the request line, up to the first CRLF, is judged; the headers are ignored.
  const Result result = headerEnd < 0 ? Result{Outcome::BadRequest, {}, {}} : judge(request_.left(request_.indexOf("\r\n")));
  answer(result);
  finish(result);
}

LoopbackListener::Result LoopbackListener::judge(const QByteArray& requestLine) const {
  const QList<QByteArray> parts = requestLine.split(' ');
  // Anything but "GET <target> HTTP/1.x" gives a default Result.
  if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1.")) return {};
  const QUrl target(QString::fromLatin1(parts[1]), QUrl::StrictMode);
  // Only a relative target whose path is "/" is accepted; a scheme or host makes it refused.
  if (!target.isValid() || target.path() != u"/" || !target.isRelative()) return {};
  const QUrlQuery query(target);
  // The state is checked first, so a wrong state ignores both error and code.
  if (!sameState(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8(), expectedState_))
    return {Outcome::WrongState, {}, {}};
  if (query.hasQueryItem(QStringLiteral("error")))
    return {Outcome::Denied, {}, query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(64)};
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // Empty codes, and codes longer than 4096 characters, give a default Result.
  if (code.isEmpty() || code.size() > 4096) return {};
  return {Outcome::Code, code, {}};
}

// The answer goes out even when the listener goes at once (the sign-in
// ended): the socket leaves it, and goes itself once the page is written
// or after kClientReadMs.
void LoopbackListener::answer(const Result& result) {
  const QByteArray reply =
      result.outcome == Outcome::Code
          ? page(200, "OK", QStringLiteral("サインインしました。このページは閉じてかまいません。"))
          : page(400, "Bad Request", QStringLiteral("サインインできませんでした。Talvenor の画面をご覧ください。"));
  QTcpSocket* client = client_;
  // Cut loose from the listener: no more onReadyRead, and it survives the listener's deletion. Its
  // own timer then aborts it after kClientReadMs.
  client->disconnect(this);
  client->setParent(nullptr);
  QTimer::singleShot(kClientReadMs, client, [client] {
    client->abort();
    client->deleteLater();
  });
  client->write(reply);
  // Closes only after the written reply has gone out. The disconnected connection from
  // onNewConnection then deletes the socket.
  client->disconnectFromHost();
}

void LoopbackListener::finish(const Result& result) {
  if (finished_) return;
  finished_ = true;
  lifetime_.stop();
  server_.close();
  // No further reads reach onReadyRead once the result is decided.
  if (client_) client_->disconnect(this);
  emit finished(result);
}
