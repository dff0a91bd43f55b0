// The undo file a torn patch or in-place save leaves beside its work file,
// as the start reads and applies it (WorkFolder::FinishInterruptedWrites),
// in a folder of its own beside a small work file. The first byte: bit 0
// writes the work file's device and inode into the undo file's head (bytes
// 32 to 47), as the writer records them, so that inputs reach the undo
// itself; the second is the work file's size; the rest is the undo file.
// The start gives the file the bytes the undo file records when it was made
// for that very file and is whole, else leaves the file as it is; either
// way the undo file goes (the fuzzer may write every file it makes).
#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFile = "SetPIng1";

std::uint64_t U64At(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

void PutU64At(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The file as the start leaves it, by the format's rule written out again:
// magic, offset, the file's size before the write, the length, for the
// second format the file's device and inode, then the old bytes. An undo
// file lies beside its file, on its file system, so only the inode tells.
Bytes Expected(const Bytes& file, const Bytes& undo, const struct stat& st) {
  const auto starts = [&](std::string_view magic) {
    return undo.size() >= magic.size() && std::equal(magic.begin(), magic.end(), undo.begin());
  };
  const bool identity = starts("TVUNDO2\n");
  if (!identity && !starts("TVUNDO1\n")) return file;
  const std::size_t head = identity ? 48 : 32;
  if (undo.size() < head) return file;
  const std::uint64_t offset = U64At(undo, 8), size = U64At(undo, 16), length = U64At(undo, 24);
  if (length != undo.size() - head || offset > size || size - offset < length) return file;
  const bool whole = identity && offset == 0 && length == size;
  if (file.size() != size && !whole) return file;
  if (identity && U64At(undo, 40) != static_cast<std::uint64_t>(st.st_ino)) return file;
  Bytes out = file;
  out.resize(std::max<std::size_t>(out.size(), offset + length));
  std::copy(undo.begin() + static_cast<std::ptrdiff_t>(head), undo.end(),
            out.begin() + static_cast<std::ptrdiff_t>(offset));
  out.resize(size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t flags = in.Byte();
  Bytes file(in.Byte());
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>('a' + i % 26);
  Bytes undo(in.Rest().begin(), in.Rest().end());

  const WorkFolder& folder = FuzzFolder();
  PutFuzzFile(kFile, file);
  const fs::path path = folder.Dir() / kFile, undoPath = folder.Dir() / ".SetPIng1.undo";
  struct stat st {};
  FUZZ_CHECK(::stat(path.c_str(), &st) == 0);
  if ((flags & 1) && undo.size() >= 48) {
    PutU64At(undo, 32, static_cast<std::uint64_t>(st.st_dev));
    PutU64At(undo, 40, static_cast<std::uint64_t>(st.st_ino));
  }
  PutFuzzFile(".SetPIng1.undo", undo);
  const Bytes expected = Expected(file, undo, st);

  const InterruptedWrites left =
      folder.FinishInterruptedWrites([](std::string_view name) { return name == kFile; });
  FUZZ_CHECK(left.unfinished.empty() && left.held.empty() && left.kept.empty() && left.stuck.empty());
  std::error_code ec;
  FUZZ_CHECK(!fs::exists(fs::symlink_status(undoPath, ec)));
  FUZZ_CHECK(folder.ReadAll(kFile) == expected);
  return 0;
}
