#include "tls_stream.h"

#include "certificate_name.h"
#include "transcript.h"
#include "connection_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 kBufferBytes = 64 * 1024;

QString protocolName(QSsl::SslProtocol protocol) {
  switch (protocol) {
    case QSsl::TlsV1_2: return QStringLiteral("TLS 1.2");
    case QSsl::TlsV1_3: return QStringLiteral("TLS 1.3");
    default: return QStringLiteral("TLS (an older version)");
  }
}

// The folder of the system's trusted certificates, which Qt looks up as
// needed: a variable naming it (or a file in it) adds nothing.
constexpr QLatin1StringView kSystemCertificates("/etc/ssl/certs");

bool inSystemStore(const QFileInfo& place) {
  const QString path = place.canonicalFilePath();
  return path == kSystemCertificates || QFileInfo(path).path() == kSystemCertificates;
}

// The trusted certificates that OpenSSL's own variables name, beside the
// system's: SSL_CERT_FILE (one file) and SSL_CERT_DIR (folders separated by
// ":"). Read once per process. As with OpenSSL, a place that does not exist
// adds nothing; one that is not a regular file (a FIFO would hold the send
// for ever) or not a folder is refused.
struct TrustFromEnvironment {
  QList<QSslCertificate> certificates;
  QString problem;  // a variable that names something that cannot be read
};

const TrustFromEnvironment& trustFromEnvironment() {
  static const TrustFromEnvironment trust = [] {
    TrustFromEnvironment found;
    const QFileInfo file(qEnvironmentVariable("SSL_CERT_FILE"));
    if (!file.filePath().isEmpty() && file.exists() && !inSystemStore(file)) {
      if (file.isFile())
        found.certificates += QSslCertificate::fromPath(file.filePath(), QSsl::Pem);
      else
        found.problem = QStringLiteral("SSL_CERT_FILE is not a regular file: ") + file.filePath();
    }
    const QStringList folders = qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts);
    for (const QString& path : folders) {
      const QFileInfo folder(path);
      if (!folder.exists() || inSystemStore(folder)) continue;
      if (!folder.isDir()) {
        found.problem = QStringLiteral("SSL_CERT_DIR is not a folder: ") + path;
        continue;
      }
      for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::Files | QDir::Readable))
        found.certificates += QSslCertificate::fromPath(entry.filePath(), QSsl::Pem);
    }
    // Adding certificates ends Qt's loading of the system's as needed: they
    // come along, read once here rather than at every connection.
    if (!found.certificates.isEmpty()) found.certificates += QSslConfiguration::systemCaCertificates();
    return found;
  }();
  return trust;
}

// Qt's default configuration (the system's trust store, loaded as needed),
// with the certificates the environment adds.
QSslConfiguration configuration() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setProtocol(QSsl::TlsV1_2OrLater);
  const QList<QSslCertificate>& added = trustFromEnvironment().certificates;
  if (!added.isEmpty()) config.addCaCertificates(added);
  return config;
}

// ---------------------------------------------------------------- renegotiation
//
// A TLS 1.2 server may start a second handshake at any time and present
// another certificate in it; Qt checks the certificate only at the first.
// The connection therefore refuses renegotiation in OpenSSL itself
// (SSL_OP_NO_RENEGOTIATION: a request is answered with a no_renegotiation
// alert, and the stream then fails). Qt does not hand out its SSL object:
// OpenSSL tells each new one to a callback of an ex-data index, on the
// thread that makes it, and Qt makes it inside startClientEncryption().
// The library is the one Qt has loaded already (RTLD_NOLOAD).

constexpr std::uint64_t kNoRenegotiation = std::uint64_t(1) << 30;  // SSL_OP_NO_RENEGOTIATION
constexpr int kExDataOfSsl = 0;                                     // CRYPTO_EX_INDEX_SSL

thread_local void* newestSsl = nullptr;  // the SSL object this thread made last

extern "C" void noteNewSsl(void* ssl, void*, void*, int, long, void*) { newestSsl = ssl; }

struct OpenSslOptions {
  using SetOptions = std::uint64_t (*)(void*, std::uint64_t);
  using GetOptions = std::uint64_t (*)(const void*);
  SetOptions set = nullptr;  // none unless noteNewSsl is told of each new SSL object
  GetOptions get = nullptr;
};

const OpenSslOptions& openSslOptions() {
  static const OpenSslOptions options = [] {
    OpenSslOptions found;
    if (!QSslSocket::supportsSsl()) return found;  // loads OpenSSL if it is Qt's backend
    void* library = nullptr;
    for (const char* name : {"libssl.so.3", "libssl.so.1.1"})
      if ((library = dlopen(name, RTLD_NOLOAD | RTLD_LAZY)) != nullptr) break;
    if (library == nullptr) return found;
    using NewIndex = int (*)(int, long, void*, decltype(&noteNewSsl), void*, void*);
    const auto newIndex = reinterpret_cast<NewIndex>(dlsym(library, "CRYPTO_get_ex_new_index"));
    if (newIndex == nullptr || newIndex(kExDataOfSsl, 0, nullptr, &noteNewSsl, nullptr, nullptr) < 0) return found;
    found.set = reinterpret_cast<OpenSslOptions::SetOptions>(dlsym(library, "SSL_set_options"));
    found.get = reinterpret_cast<OpenSslOptions::GetOptions>(dlsym(library, "SSL_get_options"));
    return found;
  }();
  return options;
}

// Switches renegotiation off on the SSL object made last on this thread;
// false when that cannot be done (no OpenSSL, or no object made).
bool refuseRenegotiation(void* ssl) {
  const OpenSslOptions& options = openSslOptions();
  if (ssl == nullptr || options.set == nullptr || options.get == nullptr) return false;
  options.set(ssl, kNoRenegotiation);
  return (options.get(ssl) & kNoRenegotiation) != 0;
}

}  // namespace

TlsStream::TlsStream(int descriptor, const QString& serverName, QObject* parent)
    : ByteStream(parent), socket_(new QSslSocket(this)) {
  // Past this Qt stops reading the connection (the encrypted side too)
  // until decrypted bytes are taken.
  socket_->setReadBufferSize(kBufferBytes);
  socket_->setSslConfiguration(configuration());
  socket_->setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket_->setPeerVerifyName(serverName);
  connectSocket(serverName);
  const QString trustProblem = trustFromEnvironment().problem;
  if (!trustProblem.isEmpty() || !socket_->setSocketDescriptor(descriptor)) {
    if (!trustProblem.isEmpty()) ::close(descriptor);
    failSoon(TlsError::kHandshakeFailed, trustProblem.isEmpty() ? socket_->errorString() : trustProblem);
    return;
  }
  (void)openSslOptions();  // watching for the SSL object before Qt makes it
  newestSsl = nullptr;
  socket_->startClientEncryption();
  if (!refuseRenegotiation(std::exchange(newestSsl, nullptr))) {
    stopped_ = true;
    failSoon(TlsError::kHandshakeFailed, QStringLiteral("TLS renegotiation could not be switched off in OpenSSL"));
  }
}

void TlsStream::connectSocket(const QString& serverName) {
  connect(socket_, &QSslSocket::encrypted, this, [this, serverName] {
    const DeleteWhenIdle::Call call(lifetime_);
    if (stopped_) return;
    // Qt's name matching is looser than RFC 6125: ours has the last word.
    if (!CertificateName::matches(socket_->peerCertificate(), serverName)) {
      certificateProblem_ = CertificateName::otherHostProblem(serverName);
      failSoon(TlsError::kCertificateRejected, certificateProblem_);  // nothing is passed on
      return;
    }
    encrypted_ = true;
    transcribeSession();
    emit encrypted();
  });
  connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    QStringList reasons;
    for (const QSslError& error : errors) reasons << error.errorString();
    certificateProblem_ = reasons.join(QStringLiteral(" / "));
    // Not ignored: the handshake fails.
  });
  // OpenSSL answers a server's request to renegotiate with this alert. Told
  // from inside OpenSSL: nothing more goes either way from here, and the
  // failure is told from the event loop.
  connect(socket_, &QSslSocket::alertSent, this, [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
    if (type != QSsl::AlertType::NoRenegotiation || stopped_) return;
    stopped_ = true;
    failSoon(TlsError::kHandshakeFailed,
             QStringLiteral("the server asked for a new TLS handshake (renegotiation), which is refused"));
  });
  connect(socket_, &QSslSocket::readyRead, this, &TlsStream::passOn);
  connect(socket_, &QSslSocket::disconnected, this, [this] {
    const DeleteWhenIdle::Call call(lifetime_);
    end(0);
  });
  connect(socket_, &QSslSocket::errorOccurred, this, &TlsStream::onErrorOccurred);
}

// Told from the event loop, never from inside Qt's or OpenSSL's call.
void TlsStream::failSoon(std::int16_t number, const QString& reason) {
  Transcript::note(QStringLiteral("TLS handshake failed: ") + reason);
  QMetaObject::invokeMethod(
      this,
      [this, number, reason] {
        const DeleteWhenIdle::Call call(lifetime_);
        if (!released_) emit failed(number, reason);
      },
      Qt::QueuedConnection);
}

TlsStream::~TlsStream() = default;

QSslConfiguration TlsStream::clientConfiguration() { return configuration(); }

void TlsStream::prepare() {
  QSslSocket::supportsSsl();
  (void)configuration();
  (void)openSslOptions();
}

void TlsStream::send(const QByteArray& bytes) {
  const DeleteWhenIdle::Call call(lifetime_);
  if (released_ || stopped_) return;
  socket_->write(bytes);
}

void TlsStream::setReadLimit(qsizetype bytes) {
  room_ = std::max<qsizetype>(bytes, 0);
  // Bytes held back while there was no room: passed on from the event
  // loop, not from inside the receiver's call.
  if (room_ == 0 || released_ || passOnPosted_) return;
  if (socket_->bytesAvailable() == 0 && (endedWith_ < 0 || endTold_)) return;
  passOnPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        passOnPosted_ = false;
        passOn();
      },
      Qt::QueuedConnection);
}

// Taking decrypted bytes lets Qt read and decrypt more.
void TlsStream::passOn() {
  const DeleteWhenIdle::Call call(lifetime_);
  if (!encrypted_ || released_ || stopped_) return;
  while (room_ > 0) {
    const QByteArray bytes = socket_->read(std::min<qint64>(room_, socket_->bytesAvailable()));
    if (bytes.isEmpty()) break;
    room_ -= bytes.size();
    emit received(bytes);
    if (released_) return;  // the receiver let go meanwhile
  }
  if (endedWith_ >= 0 && !endTold_ && socket_->bytesAvailable() == 0) {
    endTold_ = true;
    emit ended(endedWith_);
  }
}

// The bytes before the end go first.
void TlsStream::end(int errnum) {
  if (!encrypted_ || released_ || stopped_ || endedWith_ >= 0) return;
  endedWith_ = errnum;
  passOn();
}

void TlsStream::release() {
  const DeleteWhenIdle::Call call(lifetime_);
  released_ = true;
  disconnect(socket_, nullptr, this, nullptr);
  // The socket's close may come inside a box that a caller below still has
  // open: the stream goes only once none of its functions is on the stack.
  connect(socket_, &QSslSocket::disconnected, this, [this] { lifetime_.dispose(); });
  if (socket_->state() == QAbstractSocket::UnconnectedState) {
    lifetime_.dispose();
    return;
  }
  socket_->disconnectFromHost();  // after what is still unsent
}

// Which TLS, and whose certificate, for whoever reads the transcript.
void TlsStream::transcribeSession() const {
  if (!lcTranscript().isDebugEnabled()) return;
  const QSslCertificate certificate = socket_->peerCertificate();
  Transcript::note(QStringLiteral("%1, %2; certificate: %3; issuer: %4")
                       .arg(protocolName(socket_->sessionProtocol()), socket_->sessionCipher().name(),
                            certificate.subjectDisplayName(), certificate.issuerDisplayName()));
}

void TlsStream::onErrorOccurred() {
  const DeleteWhenIdle::Call call(lifetime_);
  if (released_ || stopped_) return;
  const QAbstractSocket::SocketError error = socket_->error();
  if (!encrypted_) {
    Transcript::note(QStringLiteral("TLS handshake failed: ") +
                     (certificateProblem_.isEmpty() ? socket_->errorString() : certificateProblem_));
    if (!certificateProblem_.isEmpty()) {
      emit failed(TlsError::kCertificateRejected, certificateProblem_);
    } else {
      emit failed(TlsError::kHandshakeFailed, socket_->errorString());
    }
    return;
  }
  // Once encrypted, the ends of an ordinary connection.
  end(error == QAbstractSocket::RemoteHostClosedError ? 0 : ECONNRESET);
}
