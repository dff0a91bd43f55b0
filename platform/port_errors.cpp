/*
 * Maps errno values to serial and socket error kinds, and turns serial errors into Chinese
 * sentences. MakeSerialError and MakeSocketError both attach the system's text through
 * SystemErrorText. SerialErrorText picks the wording for each kind, and PortOpenFailureText uses
 * the bare system text when the kind is the catch-all Io.
 */
#include "platform/port_errors.h"

#include <cerrno>
#include <system_error>

std::string SystemErrorText(int errnoValue) {
  // The empty result for 0 is what lets SerialErrorText's Io case leave out the colon and the
  // text.
  if (errnoValue == 0) return {};
  // generic_category reads the value as a POSIX errno and gives its standard message.
  return std::error_code(errnoValue, std::generic_category()).message();
}

// The kind comes from the caller, not from errnoValue; rate stays 0 here.
SerialError MakeSerialError(SerialErrorKind kind, std::string device, int errnoValue) {
  SerialError e;
  e.kind = kind;
  e.device = std::move(device);
  e.system = SystemErrorText(errnoValue);
  return e;
}

SerialErrorKind SerialErrorKindOf(int errnoValue) {
  switch (errnoValue) {
    case 0: return SerialErrorKind::None;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    // ENOTDIR counts as a missing device: a path whose folder part is not a folder.
    case ENOTDIR: return SerialErrorKind::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS: return SerialErrorKind::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK: return SerialErrorKind::Busy;
    case ENOTTY: return SerialErrorKind::NotSerialDevice;
    case ETIMEDOUT: return SerialErrorKind::TimedOut;
    // Any errno not listed falls to Io, whose sentence carries the system's words.
    default: return SerialErrorKind::Io;
  }
}

namespace {
std::string Port(const std::string& device) {
  // An empty device gives "串口" alone; otherwise a space and the name follow, as in "串口 COM3".
  return device.empty() ? "串口" : "串口 " + device;
}
}  // namespace

std::string SerialErrorText(const SerialError& e) {
  switch (e.kind) {
    case SerialErrorKind::None: return {};
    case SerialErrorKind::Busy: return Port(e.device) + " 正被其他程序使用";
    case SerialErrorKind::NotSerialDevice:
      // Only this case puts the device first, or "该设备" when there is none.
      return (e.device.empty() ? std::string("该设备") : e.device) + " 不是串口设备";
    case SerialErrorKind::NoSuchDevice: return "找不到" + Port(e.device);
    case SerialErrorKind::AccessDenied: return "没有权限访问" + Port(e.device);
    case SerialErrorKind::NoStickParity:
      return Port(e.device) + " 不支持标记/空格校验位（第九位），无法与控制卡通信";
    case SerialErrorKind::UnsupportedRate: return Port(e.device) + " 不支持波特率 " + std::to_string(e.rate);
    case SerialErrorKind::TimedOut: return Port(e.device) + " 发送超时，数据没有送出";
    case SerialErrorKind::Io:
      return Port(e.device) + " 读写失败" + (e.system.empty() ? std::string() : "：" + e.system);
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

std::string PortOpenFailureText(const SerialError& e) {
  // An Io error without system text falls through to SerialErrorText and reads "读写失败".
  if (e.kind == SerialErrorKind::Io && !e.system.empty()) return e.system;
  return SerialErrorText(e);
}

namespace {
SocketErrorKind SocketErrorKindOf(int errnoValue) {
  switch (errnoValue) {
    case 0: return SocketErrorKind::None;
    case ECONNREFUSED: return SocketErrorKind::Refused;
    case ECONNRESET: return SocketErrorKind::Reset;
    // Linux says EPIPE for a send on a connection that is already gone.
    case ECONNABORTED:
    case EPIPE: return SocketErrorKind::Aborted;
    case ENETDOWN: return SocketErrorKind::NetworkDown;
    case ENETUNREACH: return SocketErrorKind::NetworkUnreachable;
    case EHOSTUNREACH:
    case EHOSTDOWN: return SocketErrorKind::HostUnreachable;
    case ENETRESET: return SocketErrorKind::NetworkReset;
    case ETIMEDOUT: return SocketErrorKind::TimedOut;
    case EACCES: return SocketErrorKind::AccessDenied;
    case EADDRINUSE: return SocketErrorKind::AddressInUse;
    case EADDRNOTAVAIL: return SocketErrorKind::AddressNotAvailable;
    case ENOBUFS:
    case ENOMEM: return SocketErrorKind::NoBuffers;
    case ECANCELED: return SocketErrorKind::Stopped;
    default: return SocketErrorKind::Io;
  }
}
}  // namespace

SocketError MakeSocketError(int errnoValue) {
  // Kind and text come from the same errno, so 0 gives kind None with an empty text.
  return SocketError{SocketErrorKindOf(errnoValue), SystemErrorText(errnoValue)};
}
