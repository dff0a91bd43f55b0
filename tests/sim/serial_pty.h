#pragma once
// A card behind a pseudo-terminal, for runs through the real serial adapter.
// The adapter opens the pty's slave side (through a "Com/com<n>" link in the
// program folder); the card reads the master side. A pty carries no parity,
// so the card reads the slave's settings back when bytes arrive: the
// procedures switch parity only after the previous bytes have left, and a
// single card's header is answered before the data goes out, so what the
// settings say then is the parity those bytes were sent with.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/work_folder.h"
#include "tests/sim/serial_sim_line.h"

class PtyPair {
 public:
  PtyPair();  // throws std::runtime_error when no pty can be made
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int MasterFd() const { return master_.load(); }
  const std::filesystem::path& SlavePath() const { return slavePath_; }
  // The slave's parity and output speed as its settings hold them now.
  SerialParity SlaveParity() const;
  unsigned SlaveBaud() const;
  bool SlaveHasBother() const;

  // Makes COM `com` of the program folder point at the slave.
  void LinkAsCom(const WorkFolder& folder, int com) const;
  // Closes the master side, as a USB adapter pulled out or a card's cable
  // cut: the slave's reads and writes fail from then on.
  void HangUp();

 private:
  std::atomic<int> master_ = -1;
  int slaveKeeper_ = -1;  // opened before the adapter, to read its settings
  std::filesystem::path slavePath_;
};

class PtyCard {
 public:
  PtyCard(PtyPair& pty, SimSerialCard& card);
  ~PtyCard();
  // What the card has read, with the parity of each byte, joined by parity.
  std::vector<SimWrite> Received() const;
  // Real-time wait until `count` bytes have been read.
  bool WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const;
  // Once `count` bytes have been read, the card hangs up the pty (HangUp)
  // and reads no more. Set before the first byte comes.
  void HangUpAfter(std::size_t count) { hangUpAfter_ = count; }

 private:
  void Run(std::stop_token stop);

  PtyPair& pty_;
  SimSerialCard& card_;
  mutable std::mutex mutex_;
  std::vector<SimWrite> received_;
  std::atomic<std::size_t> total_{0};
  std::atomic<std::size_t> hangUpAfter_{0};  // 0: never
  std::jthread thread_;
};
