// A save killed at any point leaves the old or the new file, never a mix and
// never nothing, once the next start has put right what the kill left; and
// no temporary or undo file is left to be taken for the real one. A save of
// several files (a page list with its pages, a change of a screen's areas
// with the files it erases) leaves all of them old or all of them new, a
// missing file counting as one state of it, and no file set aside. The save
// runs in a helper process (helper/save_kill_helper.cpp) that is killed
// with SIGKILL at each change it makes to the folder, and at delays after
// each change so that kills also land inside write and fsync calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

struct SaveKind {
  const char* kind;
  std::vector<std::string> files;  // matched without regard to case, as the program reads them
};

std::ostream& operator<<(std::ostream& os, const SaveKind& k) {
  return os << k.kind;
}

struct HelperRun {
  int status = 0;
  std::string out;
};

HelperRun RunHelper(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv{const_cast<char*>(TV_SAVE_KILL_HELPER)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TV_SAVE_KILL_HELPER, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  HelperRun run;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    run.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The save's files as they are: each one's bytes, or nothing when missing.
std::vector<std::optional<Bytes>> State(const fs::path& dir, const SaveKind& k) {
  std::vector<std::optional<Bytes>> state;
  const WorkFolder folder(dir);
  for (const auto& f : k.files) state.push_back(folder.ReadIfExists(f));
  return state;
}

// Which of the save's files are neither old nor new.
std::string Mixed(const std::vector<std::optional<Bytes>>& found,
                  const std::vector<std::optional<Bytes>>& before,
                  const std::vector<std::optional<Bytes>>& after, const SaveKind& k) {
  std::string text;
  for (std::size_t i = 0; i < found.size(); ++i) {
    text += " " + k.files[i] + (found[i] == before[i] ? ":old" : found[i] == after[i] ? ":new" : ":neither");
  }
  return text;
}

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

class SaveKillTest : public ::testing::TestWithParam<SaveKind> {};

TEST_P(SaveKillTest, AKillAnywhereLeavesTheOldOrTheNewFiles) {
  const SaveKind& k = GetParam();
  TempDir base;
  ASSERT_EQ(RunHelper({base.Path().string(), k.kind, "base"}).status, 0);
  const auto before = State(base.Path(), k);

  TempDir whole;
  CopyFolder(base.Path(), whole.Path());
  const HelperRun save = RunHelper({whole.Path().string(), k.kind, "save"});
  ASSERT_TRUE(WIFEXITED(save.status) && WEXITSTATUS(save.status) == 0) << save.status;
  const int steps = std::stoi(save.out);
  const auto after = State(whole.Path(), k);
  for (std::size_t i = 0; i < k.files.size(); ++i) EXPECT_NE(before[i], after[i]) << k.files[i];

  int olds = 0, news = 0;
  for (int step = 0; step <= steps; ++step) {
    for (int delayUs : {0, 2, 8, 25, 60, 150, 400, 2000}) {
      SCOPED_TRACE("killed at step " + std::to_string(step) + " + " + std::to_string(delayUs) + " us");
      TempDir run;
      CopyFolder(base.Path(), run.Path());
      const HelperRun killed = RunHelper(
          {run.Path().string(), k.kind, "save", "kill", std::to_string(step), std::to_string(delayUs)});
      ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << killed.status;

      ASSERT_EQ(RunHelper({run.Path().string(), k.kind, "start"}).status, 0) << "the next start";
      const auto found = State(run.Path(), k);
      if (found == before) {
        ++olds;
        EXPECT_EQ(Names(run.Path()), Names(base.Path()));
      } else if (found == after) {
        ++news;
        EXPECT_EQ(Names(run.Path()), Names(whole.Path()));
      } else {
        ADD_FAILURE() << "a mix of the old and the new files:" << Mixed(found, before, after, k);
      }
    }
  }
  // Kills landed on both sides of the save.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EverySave, SaveKillTest,
    ::testing::Values(
        SaveKind{"SysSetup", {"SysSetup"}}, SaveKind{"SysSetupRecord", {"SysSetup"}},
        SaveKind{"Imf", {"Ping1.imf"}}, SaveKind{"ImfPage", {"Ping1.imf"}},
        SaveKind{"ImfEntries", {"Ping1.imf"}}, SaveKind{"Lis", {"ping1.lis"}},
        SaveKind{"Bls", {"表格1-1.bls"}}, SaveKind{"SignTime", {"SignTime1"}},
        SaveKind{"SetPIng", {"SetPIng1"}}, SaveKind{"Pair", {"ping1.lis", "Ping1.imf"}},
        SaveKind{"PairErase", {"ping1.lis", "Ping1.imf"}},
        SaveKind{"AreaChange", {"SysSetup", "ping1.lis", "Ping1.imf"}},
        SaveKind{"CleanUp",
                 {"SysSetup", "SignTime1", "ping1.lis", "Ping1.imf", "Title1.imf", "Title1.txt", "SetTime1",
                  "Temperature1", "SetLight1.ini"}},
        SaveKind{"Import", {"SysSetup", "SetPIng1", "ping1.lis", "Ping1.imf", "Title1.imf", "Title1.txt"}},
        SaveKind{"MovesTogether",
                 {"SysSetup", "Ping2.imf", "Ping3.imf", "Ping4.imf", "SetLight3.ini", "SetLight4.ini"}}),
    [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
