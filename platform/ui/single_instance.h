#pragma once
// One Tessaview per user. A lock file decides which start is the first; the
// first then listens on a local socket. A later start finds the lock taken,
// connects and sends WM_SECONDINSTANCE, and ends without a window. The
// first instance reads the message and does nothing with it.
//
// The lock is the kernel's lock on an open lock file, held for as long as the
// first instance runs: it goes with the process however that ends, so a
// crash leaves no stale lock, and taking it writes nothing (a lock file that
// names its owner has to be flushed to disk at every start, which costs a
// start on a disk-backed runtime folder tens of milliseconds). A crash leaves
// the socket file behind; the first instance removes any old socket before it
// listens.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

inline constexpr std::uint32_t WM_SECONDINSTANCE = 0x1402;

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role { First, Second };

  // `key` is the main window's class name; lock and socket names are derived
  // from it and the user id (a hash, so the names are plain), in the user's
  // runtime folder, so users do not see each other's instance.
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Decides the role. Second: the message has been handed to the first
  // instance (or the first holds the lock but does not answer in time, in
  // which case this start still ends: two programs would fight over the work
  // files).
  Role Claim(int timeoutMs = 3000);
  // The claim of a restarted program: the instance that started it is still
  // ending and holds the lock, so wait up to `waitMs` for it to let go before
  // counting as a later start.
  Role ClaimAfterRestart(int waitMs, int timeoutMs = 3000);
  // Lets go of the lock and the socket before the process ends, so a program
  // started now becomes the first instance.
  void Release();

  QString ServerName() const { return serverName_; }
  // The lock file; while an instance holds it, it holds that process's id.
  QString LockPath() const { return lockPath_; }

 signals:
  // A message from a later start (the first instance ignores it).
  void MessageReceived(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);

 private:
  void Listen();
  bool SendToFirst(int timeoutMs);
  void ReadMessage(class QLocalSocket* socket);
  enum class LockResult { Taken, Held, Unavailable };
  LockResult TryLock(int waitMs);

  QString serverName_;
  QString lockPath_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
};
