#include "platform/word_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/prompter.h"
#include "platform/work_folder.h"

extern char** environ;

namespace fs = std::filesystem;

fs::path RtfNameFor(const fs::path& document) {
  fs::path rtf = document;
  rtf.replace_extension(".rtf");
  return rtf;
}

WordConverter::WordConverter(std::string program, std::chrono::milliseconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

fs::path WordConverter::Locate() const {
  auto runnable = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (program_.find('/') != std::string::npos) return runnable(program_) ? fs::path(program_) : fs::path();
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && runnable(fs::path(dir) / program_)) return fs::path(dir) / program_;
    start = end + 1;
  }
  return {};
}

namespace {

// A temporary folder that goes with its contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessaview-doc-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) path_ = buffer.data();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `argv` in a process group of its own with no input or output; kills
// the whole group (the suite starts helper processes) when it overruns.
// Returns the exit status, or -1 when it could not start or was killed.
int RunWithTimeout(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                   const WordConverter::Waiter& waiter) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    // Short slices, so that the run's end and the deadline are seen soon.
    constexpr std::chrono::milliseconds kSlice(50);
    if (!waiter) {
      std::this_thread::sleep_for(kSlice);
      continue;
    }
    try {
      waiter(kSlice);
    } catch (...) {
      // The suite is not left running behind a caller that gave up.
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      throw;
    }
  }
  // Helpers of the suite may outlive the launcher; they belong to its group.
  ::kill(-pid, SIGKILL);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

WordConversionResult WordConverter::Convert(
    const fs::path& document, const std::function<bool(const fs::path&)>& confirmOverwrite) const {
  WordConversionResult result;
  const fs::path program = Locate();
  if (program.empty()) {
    result.status = WordConversionStatus::NotInstalled;
    return result;
  }
  std::error_code ec;
  // An absolute path never starts with '-', so the suite cannot read the
  // document's name as one of its options.
  const fs::path source = fs::absolute(document, ec);
  if (ec || !fs::is_regular_file(source, ec)) {
    result.detail = "找不到文件 \"" + document.string() + "\"";
    return result;
  }
  ScratchFolder scratch;
  if (scratch.Path().empty()) {
    result.detail = "无法建立临时文件夹";
    return result;
  }
  const fs::path profile = scratch.Path() / "profile";
  const fs::path out = scratch.Path() / "out";
  fs::create_directories(profile, ec);
  fs::create_directories(out, ec);
  const std::vector<std::string> args = {program.string(), "-env:UserInstallation=file://" + profile.string(),
                                         "--headless",     "--invisible",
                                         "--norestore",    "--nolockcheck",
                                         "--convert-to",   "rtf",
                                         "--outdir",       out.string(),
                                         source.string()};
  const int exitCode = RunWithTimeout(args, timeout_, waiter_);
  const fs::path produced = out / RtfNameFor(source.filename());
  if (exitCode != 0 || !fs::is_regular_file(produced, ec) || fs::file_size(produced, ec) == 0) {
    result.detail = exitCode < 0 ? "转换程序没有按时完成" : "转换程序没有产生RTF文件";
    return result;
  }

  const fs::path target = RtfNameFor(source);
  if (fs::exists(target, ec) && !confirmOverwrite(target)) {
    result.status = WordConversionStatus::Declined;
    return result;
  }
  // Written through a temporary file beside the target and renamed over it,
  // so an interrupted copy never leaves half an .rtf.
  WorkFolder folder(target.parent_path());
  folder.WriteWhole(target.filename().string(), WorkFolder(out).ReadAll(produced.filename().string()));
  result.status = WordConversionStatus::Converted;
  result.rtfPath = target;
  return result;
}

bool ConvertDocToRtf(Prompter& prompter, const std::string& fileName, std::string& rtfName,
                     const WordConverter& converter) {
  const WordConversionResult r = converter.Convert(fs::path(fileName), [&](const fs::path& target) {
    return prompter.Message("提示", "文件 \"" + target.string() + "\" 已存在，是否覆盖？", MsgIcon::Question,
                            MsgButtons::OkCancel) == MsgAnswer::Ok;
  });
  switch (r.status) {
    case WordConversionStatus::Converted: rtfName = r.rtfPath.string(); return true;
    case WordConversionStatus::NotInstalled:
      prompter.Message("", "没有安装Microsoft Office Word 2000,请先安装再使用！", MsgIcon::None,
                       MsgButtons::Ok);
      return false;
    case WordConversionStatus::Declined: return false;
    case WordConversionStatus::Failed:
      prompter.Warn("提示", "Word文档 \"" + fileName + "\" 转换失败：" + r.detail);
      return false;
  }
  return false;
}
