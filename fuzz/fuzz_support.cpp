#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

struct TempFolder {
  std::filesystem::path dir;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) __builtin_trap();
    dir = pattern;
    SetProgramFolder(dir);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TempFolder& Folder() {
  static TempFolder folder;
  return folder;
}

}  // namespace

const WorkFolder& FuzzFolder() {
  Folder();
  return ProgramFolder();
}

void PutFuzzFile(std::string_view name, std::span<const std::uint8_t> data) {
  std::ofstream out(FuzzFolder().Dir() / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) __builtin_trap();
}

void EraseFuzzFile(std::string_view name) {
  FuzzFolder().Erase(name);
}
