#pragma once
// What went wrong on a serial line or a socket: a kind the program can act
// on, beside the system's own text. Every text a user reads about a port or
// a connection is made from these here, so the wording of one cause is the
// same wherever it shows.
#include <cstdint>
#include <string>

enum class SerialErrorKind : std::uint8_t {
  None,
  Busy,             // another program holds the port
  NotSerialDevice,  // the path exists but is no serial line
  NoSuchDevice,     // no such path, or no device behind it
  AccessDenied,     // the user may not open it
  NoStickParity,    // the driver cannot force the parity bit (the cards' ninth bit)
  UnsupportedRate,  // the driver cannot make the baud rate closely enough
  Io,               // any other failure; the system's text says what
  TimedOut,         // output made no progress for too long
};

struct SerialError {
  SerialErrorKind kind = SerialErrorKind::None;
  std::string device;  // the device path, or "COM<n>" when there is none
  std::string system;  // what the system said (strerror), may be empty
  int rate = 0;        // UnsupportedRate: the rate asked for
  explicit operator bool() const { return kind != SerialErrorKind::None; }
};

// An error of `kind` on `device`, with the system's text of `errnoValue`
// (none for 0).
SerialError MakeSerialError(SerialErrorKind kind, std::string device, int errnoValue = 0);
// The kind an errno of open() or of the first settings call stands for.
SerialErrorKind SerialErrorKindOf(int errnoValue);

// A whole sentence in Chinese, for a box or a status text.
std::string SerialErrorText(const SerialError& error);
// The reason a port did not open, as "无法打开串口 COM3: " is followed by: the
// common causes in Chinese, any other cause in the system's words only.
std::string PortOpenFailureText(const SerialError& error);

enum class SocketErrorKind : std::uint8_t {
  None,
  Refused,              // nothing listens at the address and port
  Reset,                // the peer reset the connection
  Aborted,              // the connection broke on this side (a send on one already gone)
  Closed,               // the peer closed its side in order
  NetworkDown,          // the local network is down
  NetworkUnreachable,   // no route to the network
  HostUnreachable,      // no route to the host, or the host is down
  NetworkReset,         // the network dropped the connection (keep-alive)
  TimedOut,             // a time bound ran out
  AccessDenied,         // the system refused (a broadcast address without leave)
  AddressInUse,         // the local address is taken
  AddressNotAvailable,  // no local address or port left to connect from
  NoBuffers,            // the system ran out of buffer memory
  Stopped,              // a stop was requested; not a failure
  Io,                   // anything else; the system's text says what
};

// What went wrong on a socket: the kind callers act on, beside the system's
// own text. The socket layer turns the kernel's errno into this where it
// reads it; no errno travels further.
struct SocketError {
  SocketErrorKind kind = SocketErrorKind::None;
  std::string system;  // what the system said (strerror), may be empty
  explicit operator bool() const { return kind != SocketErrorKind::None; }
};

// The error an errno of the socket layer stands for (none for 0; ECANCELED:
// Stopped), with the system's text.
SocketError MakeSocketError(int errnoValue);
// The system's text of an errno ("" for 0).
std::string SystemErrorText(int errnoValue);
