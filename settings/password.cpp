#include "settings/password.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "editor/work_files.h"
#include "platform/ini_file.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

void EnsureSodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium could not start");
}

// The cost the stored hash asks for is read from Config.ini and paid before
// the answer is known: a hash edited to ask for a huge number of passes
// would hold the password box for hours, and a huge memory cost would take
// gigabytes. Hashes are written at the interactive cost; anything up to the
// moderate memory and sensitive pass count is taken, more is refused.
bool HashCostIsBounded(const std::string& hash) {
  const auto value = [&hash](std::string_view key) -> unsigned long long {
    const std::size_t at = hash.find(key);
    if (at == std::string::npos) return ~0ull;
    unsigned long long v = 0;
    const char* first = hash.data() + at + key.size();
    const auto [end, ec] = std::from_chars(first, hash.data() + hash.size(), v);
    return ec == std::errc() && end != first ? v : ~0ull;
  };
  const unsigned long long memoryKiB = value("$m="), passes = value(",t="), lanes = value(",p=");
  return memoryKiB <= crypto_pwhash_MEMLIMIT_MODERATE / 1024 && passes <= crypto_pwhash_OPSLIMIT_SENSITIVE &&
         lanes <= 1;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  EnsureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("密码散列失败: 内存不足");
  return out;
}

bool VerifyPasswordHash(const std::string& hash, std::string_view typed) {
  EnsureSodium();
  // A damaged hash matches nothing: falling back to the default would let
  // anyone in who can edit the file.
  if (hash.size() >= crypto_pwhash_STRBYTES || !HashCostIsBounded(hash)) return false;
  return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
}

bool CheckPassword(const WorkFolder& folder, std::string_view typed) {
  const IniFile ini = IniFile::Load(folder, WorkFiles::kConfigIni);
  const auto hash = ini.Read(kPasswordSection, kPasswordKey);
  if (!hash) return typed == kDefaultPassword;
  return VerifyPasswordHash(*hash, typed);
}

void StorePassword(const WorkFolder& folder, std::string_view password) {
  const std::string hash = HashPassword(password);
  IniFile ini = IniFile::Load(folder, WorkFiles::kConfigIni);
  ini.WriteString(kPasswordSection, kPasswordKey, hash);
  ini.Save(folder, WorkFiles::kConfigIni);
}

int RunSetPassword(const WorkFolder& folder, const SecretReader& read,
                   const std::function<void(const std::string&)>& report) {
  const auto first = read("新密码: ");
  if (!first) {
    report("未输入密码, 密码未改变。");
    return 1;
  }
  if (first->empty()) {
    report("密码不能为空, 密码未改变。");
    return 1;
  }
  const auto second = read("再次输入新密码: ");
  if (!second || *second != *first) {
    report("两次输入的密码不一致, 密码未改变。");
    return 1;
  }
  try {
    StorePassword(folder, *first);
  } catch (const std::exception& e) {
    report(std::string("密码未改变: ") + e.what());
    return 1;
  }
  report("密码已改变。");
  return 0;
}

bool IsSetPasswordCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--set-password") == 0) return true;
  return false;
}

namespace {

// Turns the terminal's echo off for its lifetime (when stdin is one).
class EchoOff {
 public:
  EchoOff() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      quiet.c_lflag |= ECHONL;
      active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

int RunSetPasswordOnTerminal(const WorkFolder& folder) {
  const SecretReader read = [](const std::string& prompt) -> std::optional<std::string> {
    std::cerr << prompt << std::flush;
    EchoOff quiet;
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    return line;
  };
  return RunSetPassword(folder, read, [](const std::string& text) { std::cerr << text << '\n'; });
}
