// The single-instance guard on Windows: a named mutex in the user's
// session (Local\...) tells whether an instance runs; the system frees it
// the moment its process ends, so a crash never blocks the next start. The
// request to come forward goes over a local server (a named pipe) that
// only this user may open.
#include "single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QWidget>

#include <windows.h>

namespace {

Q_LOGGING_CATEGORY(lcTranscript, "talvenor.transcript", QtWarningMsg)
const char* const kUnguarded = "Another instance of this program may run beside this one:";

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

// Holds the session's mutex for as long as the guard lives.
class SessionMutex : public QObject {
 public:
  SessionMutex(HANDLE handle, QObject* parent) : QObject(parent), handle_(handle) {}
  ~SessionMutex() override { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), key_(key), firstName_(key) {
  firstAbstract_ = false;
  const QString name = QStringLiteral("Local\\") + key_;
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
  const DWORD error = ::GetLastError();
  if (mutex == nullptr) {
    // Without the mutex there is no guard, and no reason to refuse.
    qCWarning(lcTranscript).noquote() << kUnguarded << "no session mutex, error" << error;
    isFirst_ = true;
    return;
  }
  new SessionMutex(mutex, this);
  if (error == ERROR_ALREADY_EXISTS) return;
  isFirst_ = true;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(key_)) {
    qCWarning(lcTranscript).noquote() << "cannot listen on" << key_ << server_->errorString();
    server_.reset();
    return;
  }
  serveRequests();
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

void SingleInstance::guardInPrivateFolder() {}

void SingleInstance::serveRequests() {
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->readAll().contains(kRaiseRequest)) return;
        socket->disconnectFromServer();
        emit raiseRequested();
      });
    }
  });
}

bool SingleInstance::askFirstToRaise(int timeoutMs) const {
  // Windows lets a process take the foreground only when the one in front
  // allows it: this start is in front.
  ::AllowSetForegroundWindow(ASFW_ANY);
  QLocalSocket socket;
  socket.connectToServer(firstName_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRaiseRequest);
  const bool written = socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  return written;
}

QString SingleInstance::instanceKeyForExecutable() {
  return instanceKeyFor(QCoreApplication::applicationFilePath());
}

// The pipe's name is seen by the whole machine: the user's name is in it.
QString SingleInstance::instanceKeyFor(const QString& executablePath) {
  const QString executable = QFileInfo(executablePath).canonicalFilePath().toLower();
  const QByteArray digest = QCryptographicHash::hash(executable.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  const QString user = qEnvironmentVariable("USERNAME").toLower();
  const QByteArray userDigest = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
  return QStringLiteral("talvenor-%1-%2").arg(QString::fromLatin1(userDigest), QString::fromLatin1(digest));
}

void raiseLastActiveWindow(QWidget* mainWindow) {
  QWidget* target = QApplication::activeModalWidget();
  if (!target) target = mainWindow;
  if (!target) return;
  // A modal window's owner comes back with it.
  for (QWidget* window : {mainWindow, target}) {
    if (window && window->isMinimized()) window->showNormal();
  }
  target->show();
  target->raise();
  target->activateWindow();
}
