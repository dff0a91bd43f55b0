// The intent file of a change of several files, as the start reads it: whole
// (ParseIntent, the give-up mark and the lines of sizes and digests
// included), and line by line for a damaged one (ReadIntent). What it reads,
// written back, reads again as the same steps; so do the readable lines of
// a damaged one, which a give-up writes back marked. Then the start acts on
// the file in a folder of its own, beside a page list, its pages and their
// staged new content, and a give-up of what it kept: afterwards no intent
// file is left that the start did not name.
#include <filesystem>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "platform/hidden_files.h"

namespace fs = std::filesystem;

namespace {

using hidden_files::IntentStep;

bool SameSteps(const std::vector<IntentStep>& a, const std::vector<IntentStep>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const IntentStep& x, const IntentStep& y) {
    return x.kind == y.kind && x.name == y.name && x.offset == y.offset && x.value == y.value &&
           x.through == y.through && x.linkText == y.linkText && x.content == y.content;
  });
}

std::optional<std::vector<IntentStep>> Reread(const std::vector<IntentStep>& steps, bool givenUp) {
  const std::string text = hidden_files::IntentText(steps, givenUp);
  bool again = !givenUp;
  auto back = hidden_files::ParseIntent(BytesOf(text), &again);
  FUZZ_CHECK(again == givenUp);
  return back;
}

bool IsOurs(std::string_view name) {
  return name == "ping1.lis" || name == "Ping1.imf";
}

// A step that names a file outside the fuzz folder: the start would look
// for that file's staged copy there.
bool ReachesOutside(const std::vector<IntentStep>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const IntentStep& s) {
    return fs::path(s.through).is_absolute() || s.through.find("..") != std::string::npos;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  bool givenUp = false;
  const auto steps = hidden_files::ParseIntent(file, &givenUp);
  const hidden_files::IntentReading read = hidden_files::ReadIntent(file);
  FUZZ_CHECK(steps.has_value() == !read.firstBadLine);
  FUZZ_CHECK(read.lines.size() == read.steps.size());
  FUZZ_CHECK(std::is_sorted(read.lines.begin(), read.lines.end()));
  if (steps) {
    FUZZ_CHECK(SameSteps(*steps, read.steps) && givenUp == read.givenUp);
    const auto back = Reread(*steps, givenUp);
    FUZZ_CHECK(back && SameSteps(*back, *steps));
  } else {
    FUZZ_CHECK(*read.firstBadLine >= 1 && (read.lines.empty() || read.lines.back() != *read.firstBadLine));
    const auto back = Reread(read.steps, true);
    FUZZ_CHECK(back && SameSteps(*back, read.steps));
  }
  if (ReachesOutside(read.steps)) return 0;

  const WorkFolder& folder = FuzzFolder();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder.Dir(), ec)) fs::remove_all(e.path(), ec);
  PutFuzzFile("ping1.lis", BytesOf("old list"));
  PutFuzzFile("Ping1.imf", BytesOf("old pages"));
  PutFuzzFile(".Ping1.imf.staged", BytesOf("new pages"));
  PutFuzzFile(".ping1.lis.intent", file);
  const fs::path intent = folder.Dir() / ".ping1.lis.intent";
  const InterruptedWrites left = folder.FinishInterruptedWrites(IsOurs);
  FUZZ_CHECK(left.held.empty());
  FUZZ_CHECK(!left.unfinished.empty() || !fs::exists(intent, ec));
  // A change it could not make it named; given up, nothing of it is left.
  FUZZ_CHECK(left.unfinished.empty() == (left.kept.empty() && left.givingUp.empty()));
  if (!left.kept.empty() || !left.givingUp.empty()) {
    FUZZ_CHECK(folder.GiveUpInterruptedWrites(left).empty());
    FUZZ_CHECK(!left.givingUp.empty() || !fs::exists(intent, ec));
    FUZZ_CHECK(folder.FinishInterruptedWrites(IsOurs).unfinished.empty());
    FUZZ_CHECK(!fs::exists(intent, ec));
  }
  return 0;
}
