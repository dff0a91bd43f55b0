#include "platform/work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// The components of a relative work-file name; both separators are accepted
// because stored names may carry the old platform's backslash.
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The entry of `dir` matching `part` without regard to case: the exact
// spelling when it exists, else the first match in directory order.
std::optional<fs::path> FindEntry(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  if (fs::exists(dir / part, ec)) return dir / part;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameNameNoCase(entry.path().filename().string(), part)) return entry.path();
  }
  return std::nullopt;
}

void WriteFd(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

WorkFolder::WorkFolder(fs::path dir) : dir_(std::move(dir)) {}

WorkFolder WorkFolder::OfExecutable() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw IoError("无法确定程序所在的文件夹: " + ec.message());
  return WorkFolder(exe.parent_path());
}

fs::path WorkFolder::PathOf(std::string_view name) const {
  fs::path cur = dir_;
  const auto parts = Components(name);
  bool found = true;
  for (const auto& part : parts) {
    if (found) {
      if (auto hit = FindEntry(cur, part)) {
        cur = *hit;
        continue;
      }
      found = false;
    }
    cur /= part;
  }
  return cur;
}

std::vector<fs::path> WorkFolder::AllSpellings(std::string_view name) const {
  std::vector<fs::path> result;
  const auto parts = Components(name);
  if (parts.empty()) return result;
  std::string folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + "/";
  const fs::path dir = folder.empty() ? dir_ : PathOf(folder);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameNameNoCase(entry.path().filename().string(), parts.back())) result.push_back(entry.path());
  }
  return result;
}

bool WorkFolder::Exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(PathOf(name), ec);
}

std::optional<std::uintmax_t> WorkFolder::SizeOf(std::string_view name) const {
  std::error_code ec;
  const auto size = fs::file_size(PathOf(name), ec);
  if (ec) return std::nullopt;
  return size;
}

Bytes WorkFolder::ReadAll(std::string_view name) const {
  auto data = ReadIfExists(name);
  if (!data) {
    const auto path = PathOf(name);
    throw IoError("文件 " + path.string() + " 不存在", path.string());
  }
  return std::move(*data);
}

std::optional<Bytes> WorkFolder::ReadHeadIfExists(std::string_view name, std::size_t maxBytes) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError("无法打开文件 " + path.string() + ": " + ErrnoText(errno), path.string());
  Bytes data(maxBytes);
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd, data.data() + got, maxBytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw IoError("读文件 " + path.string() + " 失败: " + ErrnoText(err), path.string());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

std::optional<Bytes> WorkFolder::ReadIfExists(std::string_view name) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError("无法打开文件 " + path.string(), path.string());
  try {
    // The buffer itself throws on a read error (a folder of that name, a bad
    // disk): callers expect the I/O error with the file's name.
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IoError("读文件 " + path.string() + " 失败", path.string());
    return data;
  } catch (const std::ios_base::failure& e) {
    throw IoError("读文件 " + path.string() + " 失败: " + e.what(), path.string());
  }
}

void WorkFolder::WriteWhole(std::string_view name, std::span<const std::uint8_t> data) const {
  const fs::path target = PathOf(name);
  std::error_code ec;
  if (!fs::is_directory(target.parent_path(), ec)) {
    throw IoError("文件夹 " + target.parent_path().string() + " 不存在", target.string());
  }
  std::random_device rd;
  const fs::path temp =
      target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(rd()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError("无法创建文件 " + target.string() + ": " + ErrnoText(errno), target.string());
  try {
    WriteFd(fd, data.data(), data.size(), target);
    if (::fsync(fd) != 0)
      throw IoError("写文件 " + target.string() + " 失败: " + ErrnoText(errno), target.string());
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    throw IoError("写文件 " + target.string() + " 失败: " + ErrnoText(errno), target.string());
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw IoError("无法替换文件 " + target.string() + ": " + ErrnoText(err), target.string());
  }
}

void WorkFolder::WriteWhole(std::string_view name, std::string_view data) const {
  WriteWhole(name,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

void WorkFolder::PatchAt(std::string_view name, std::uint64_t offset,
                         std::span<const std::uint8_t> data) const {
  const fs::path path = PathOf(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw IoError("无法打开文件 " + path.string() + ": " + ErrnoText(errno), path.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < offset + data.size()) {
    ::close(fd);
    throw IoError("文件 " + path.string() + " 太短", path.string());
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(err), path.string());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
}

void WorkFolder::Erase(std::string_view name) const {
  for (const auto& path : AllSpellings(name)) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw IoError("无法删除文件 " + path.string() + ": " + ec.message(), path.string());
  }
}

void WorkFolder::Copy(std::string_view from, std::string_view to) const {
  const Bytes data = ReadAll(from);
  WriteWhole(to, data);
}

fs::path WorkFolder::EnsureFolder(std::string_view name) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) throw IoError("无法创建文件夹 " + path.string() + ": " + ec.message(), path.string());
  return path;
}
