#include "platform/ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <cerrno>

namespace {

// The message as it goes over the socket: message, wParam, lParam, each a
// little-endian 32-bit word.
constexpr qint64 kMessageSize = 12;

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
  // The class name holds Chinese characters; socket and lock names must be
  // plain and short (a socket path has about 100 bytes), so use a hash.
  const QByteArray hash =
      QCryptographicHash::hash(key.toUtf8() + '/' + QByteArray::number(getuid()), QCryptographicHash::Sha256)
          .toHex()
          .left(24);
  // Both live in the user's own runtime folder (mode 0700), not in the shared
  // temporary folder where another user could leave a file of that name and
  // keep the program from ever starting.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  const QString base = dir + QStringLiteral("/tessaview-") + QString::fromLatin1(hash);
  serverName_ = base + QStringLiteral(".socket");
  lockPath_ = base + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() {
  Release();
}

void SingleInstance::Release() {
  if (server_) server_->close();
  server_.reset();
  // The file stays: removing it would let a start that has it open lock a
  // file that no longer has a name while the next one creates a new one.
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

SingleInstance::Role SingleInstance::Claim(int timeoutMs) {
  return ClaimAfterRestart(0, timeoutMs);
}

SingleInstance::LockResult SingleInstance::TryLock(int waitMs) {
  // Close-on-exec: a program this one starts (the paint program, a restart)
  // must not inherit the lock and keep it after this instance ends.
  const int fd =
      ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Unavailable;
  QDeadlineTimer deadline(std::max(waitMs, 0));
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder's process id, for whoever looks; nothing decides by it,
      // and it is not flushed.
      const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
      if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::write(fd, pid.constData(), static_cast<size_t>(pid.size()));
        static_cast<void>(written);
      }
      lockFd_ = fd;
      return LockResult::Taken;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      return LockResult::Unavailable;
    }
    if (deadline.hasExpired()) break;
    QThread::msleep(std::min<qint64>(20, std::max<qint64>(1, deadline.remainingTime())));
  }
  ::close(fd);
  return LockResult::Held;
}

SingleInstance::Role SingleInstance::ClaimAfterRestart(int waitMs, int timeoutMs) {
  Release();
  switch (TryLock(waitMs)) {
    case LockResult::Taken: Listen(); return Role::First;
    case LockResult::Unavailable:
      // No lock can be made at all (no runtime folder, a file system without
      // locks): running beats refusing to start.
      qWarning("Tessaview: cannot create the instance lock %s", qPrintable(lockPath_));
      Listen();
      return Role::First;
    case LockResult::Held: break;
  }
  SendToFirst(timeoutMs);
  return Role::Second;
}

void SingleInstance::Listen() {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed instance would make listen() fail.
  QLocalServer::removeServer(serverName_);
  if (!server_->listen(serverName_)) {
    qWarning("Tessaview: cannot listen on %s: %s", qPrintable(serverName_),
             qPrintable(server_->errorString()));
    return;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessage(socket); });
      ReadMessage(socket);
    }
  });
}

void SingleInstance::ReadMessage(QLocalSocket* socket) {
  while (socket->bytesAvailable() >= kMessageSize) {
    const QByteArray m = socket->read(kMessageSize);
    const auto* p = reinterpret_cast<const uchar*>(m.constData());
    emit MessageReceived(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint32>(p + 4),
                         qFromLittleEndian<quint32>(p + 8));
  }
}

bool SingleInstance::SendToFirst(int timeoutMs) {
  // The first instance takes the lock before it listens, so a start right
  // after it may find no server yet: retry until the deadline.
  QDeadlineTimer deadline(timeoutMs);
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      uchar m[kMessageSize] = {};
      qToLittleEndian<quint32>(WM_SECONDINSTANCE, m);
      socket.write(reinterpret_cast<const char*>(m), kMessageSize);
      const bool ok = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return ok;
    }
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}
