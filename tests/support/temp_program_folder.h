#pragma once
// Each test gets its own program folder, removed afterwards, and a scripted
// prompter that answers the questions the code asks; the test hands both to
// the code it runs, as main hands the program's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/bytes.h"
#include "platform/work_folder.h"
#include "support/scripted_prompter.h"

// A fresh temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whole-file write and read of any path (folders made as needed), for files
// outside the program folder such as a backup folder's.
void WriteFileAt(const std::filesystem::path& path, const Bytes& data);
Bytes ReadFileAt(const std::filesystem::path& path);

class TempProgramFolderTest : public ::testing::Test {
 protected:
  const std::filesystem::path& Dir() const { return dir_.Path(); }
  // Writes a file into the program folder as given (no case matching).
  void WriteFile(const std::string& name, const Bytes& data) const;
  void WriteFile(const std::string& name, const std::string& data) const;
  Bytes ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;

  TempDir dir_;
  WorkFolder folder_{dir_.Path()};
  ScriptedPrompter prompter_;
};
