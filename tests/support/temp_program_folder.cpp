/*
 * Makes a unique temporary folder for a test's lifetime and reads and writes whole files in it by
 * name, creating parent folders as needed.
 */
#include "support/temp_program_folder.h"

#include <stdlib.h>

#include <fstream>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tessaview-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder, so the returned name is unique.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are taken into ec so that a failed removal never throws out of the destructor.
  fs::remove_all(path_, ec);
}

void WriteFileAt(const fs::path& p, const Bytes& data) {
  // Parent folders are made first so a name with subfolders can be written into a fresh folder.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFileAt(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The first argument is parenthesized so the line is a variable definition, not a function
  // declaration.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void TempProgramFolderTest::WriteFile(const std::string& name, const Bytes& data) const {
  WriteFileAt(dir_.Path() / name, data);
}

void TempProgramFolderTest::WriteFile(const std::string& name, const std::string& data) const {
  WriteFile(name, BytesOf(data));
}

Bytes TempProgramFolderTest::ReadFile(const std::string& name) const {
  return ReadFileAt(dir_.Path() / name);
}

bool TempProgramFolderTest::FileExists(const std::string& name) const {
  return fs::exists(dir_.Path() / name);
}
