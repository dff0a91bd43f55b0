/*
 * Gives the fuzz harnesses one temporary program folder, made by the first FuzzFolder call and
 * removed by the static's destructor at normal exit, plus a prompter that opens nothing.
 * PutFuzzFile and EraseFuzzFile both go through FuzzFolder, so the folder exists before any file
 * is written.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

struct TempFolder {
  std::filesystem::path dir;
  WorkFolder folder;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-fuzz-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside pattern's own buffer, so dir gets the real name; failure
    // traps instead of running without a folder.
    if (!mkdtemp(pattern.data())) __builtin_trap();
    dir = pattern;
    folder = WorkFolder(dir);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing during process exit.
    std::filesystem::remove_all(dir, ec);
  }
};

TempFolder& Folder() {
  static TempFolder folder;
  return folder;
}

class CautiousPrompter final : public Prompter {
 public:
  MsgAnswer Message(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) override {
    switch (buttons) {
      case MsgButtons::Ok: return MsgAnswer::Ok;
      case MsgButtons::YesNo: return MsgAnswer::No;
      default: return MsgAnswer::Cancel;
    }
  }
  std::string OpenFile(const FileDialogRequest&) override { return {}; }
  std::vector<std::string> OpenFiles(const FileDialogRequest&) override { return {}; }
  std::string SaveFile(const FileDialogRequest&) override { return {}; }
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
};

}  // namespace

Prompter& FuzzPrompter() {
  static CautiousPrompter prompter;
  return prompter;
}

const WorkFolder& FuzzFolder() {
  return Folder().folder;
}

void PutFuzzFile(std::string_view name, std::span<const std::uint8_t> data) {
  std::ofstream out(FuzzFolder().Dir() / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A failed open or short write leaves the stream failed and traps, so a harness never reads a
  // file it believes was written.
  if (!out) __builtin_trap();
}

void EraseFuzzFile(std::string_view name) {
  FuzzFolder().Erase(name);
}
