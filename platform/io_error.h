#pragma once
// The one error type of file and device code. It stands for the run-time I/O
// error of the old platform: it ends the operation that raised it and is
// shown once, by the guard of the UI command, timer or socket event that ran
// the operation (see command_guard.h). Messages are UTF-8 and name the file.
#include <stdexcept>
#include <string>

class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& message, std::string path = {})
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
