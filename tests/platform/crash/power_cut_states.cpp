#include "power_cut_states.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

bool IsNameCall(const FileCall& c) {
  return c.kind == FileCall::Create || c.kind == FileCall::Symlink || c.kind == FileCall::Rename ||
         c.kind == FileCall::Link || c.kind == FileCall::Unlink || c.kind == FileCall::MakeFolder;
}

bool IsByteCall(const FileCall& c) {
  return c.kind == FileCall::Truncate || c.kind == FileCall::Write;
}

// The calls that wait on a sync of their file: its bytes, mode, owner and
// attributes.
bool IsDataCall(const FileCall& c) {
  return IsByteCall(c) || c.kind == FileCall::Chmod || c.kind == FileCall::Chown ||
         c.kind == FileCall::SetXattr || c.kind == FileCall::RemoveXattr;
}

std::string FolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The folder whose sync makes a name call durable: a rename is one change
// of the folder it renames within, a link one of the folder it links into.
std::string FolderOfCall(const FileCall& c) {
  return FolderOf(c.kind == FileCall::Rename || c.kind == FileCall::Link ? c.to : c.name);
}

// What becomes of one call that is not yet durable.
struct Action {
  enum Kind { Lost, Kept, Cut, CutZeros, TailOnly } kind = Kept;
  // Cut, CutZeros: the bytes before it reached the disk; TailOnly: those
  // from it on did, and not the ones before.
  std::size_t length = 0;
};

// One way a file's (or the folder's) pending calls end up: an action for
// each, by index into the log.
using Outcome = std::vector<std::pair<std::size_t, Action>>;

std::vector<std::size_t> CutsOf(const FileCall& w) {
  const std::size_t n = w.data.size();
  std::set<std::size_t> cuts{1, n / 2, n - 1};
  const std::size_t toPage = 4096 - w.offset % 4096;
  cuts.insert(toPage);
  std::vector<std::size_t> out;
  for (auto c : cuts)
    if (c > 0 && c < n) out.push_back(c);
  return out;
}

// Every subset of the pending calls kept (when there are too many for that,
// every prefix and every set that loses one), and when `cuts`, each write
// cut short after the ones before it were kept.
std::vector<Outcome> OutcomesOf(const FileCallLog& log, const std::vector<std::size_t>& pending, bool cuts) {
  std::vector<Outcome> outcomes;
  const std::size_t k = pending.size();
  auto build = [&](auto&& actionAt) {
    Outcome o;
    for (std::size_t j = 0; j < k; ++j) o.emplace_back(pending[j], actionAt(j));
    outcomes.push_back(std::move(o));
  };
  if (k <= 10) {
    for (std::size_t mask = 0; mask < (std::size_t{1} << k); ++mask)
      build([&](std::size_t j) { return Action{(mask >> j) & 1 ? Action::Kept : Action::Lost}; });
  } else {
    for (std::size_t m = 0; m <= k; ++m)
      build([&](std::size_t j) { return Action{j < m ? Action::Kept : Action::Lost}; });
    for (std::size_t lost = 0; lost < k; ++lost)
      build([&](std::size_t j) { return Action{j == lost ? Action::Lost : Action::Kept}; });
  }
  if (!cuts) return outcomes;
  for (std::size_t i = 0; i < k; ++i) {
    const FileCall& w = log.calls[pending[i]];
    if (w.kind != FileCall::Write) continue;
    const auto cutsOf = CutsOf(w);
    for (std::size_t c : cutsOf)
      build([&](std::size_t j) {
        return j < i ? Action{Action::Kept} : j == i ? Action{Action::Cut, c} : Action{Action::Lost};
      });
    if (w.data.size() > 1)
      for (const auto kind : {Action::CutZeros, Action::TailOnly})
        build([&](std::size_t j) {
          return j < i    ? Action{Action::Kept}
                 : j == i ? Action{kind, w.data.size() / 2}
                          : Action{Action::Lost};
        });
  }
  return outcomes;
}

void ApplyData(Bytes& file, const FileCall& c, Action a) {
  if (c.kind == FileCall::Truncate) {
    file.resize(c.offset);
    return;
  }
  const std::size_t end = c.offset + (a.kind == Action::Cut ? a.length : c.data.size());
  if (file.size() < end) file.resize(end);
  if (a.kind == Action::TailOnly) {
    std::copy(c.data.begin() + static_cast<std::ptrdiff_t>(a.length), c.data.end(),
              file.begin() + static_cast<std::ptrdiff_t>(c.offset + a.length));
    return;
  }
  const std::size_t copied = a.kind == Action::Kept ? c.data.size() : a.length;
  std::copy_n(c.data.begin(), copied, file.begin() + static_cast<std::ptrdiff_t>(c.offset));
  if (a.kind == Action::CutZeros)
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(c.offset + copied),
              file.begin() + static_cast<std::ptrdiff_t>(end), 0);
}

std::uint64_t HashOf(const FolderContent& folder) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  for (const auto& [name, entry] : folder) {
    mix(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    const std::uint8_t link = entry.link;
    mix(&link, 1);
    mix(reinterpret_cast<const std::uint8_t*>(&entry.mode), sizeof entry.mode);
    mix(reinterpret_cast<const std::uint8_t*>(&entry.owner), sizeof entry.owner);
    mix(entry.bytes.data(), entry.bytes.size());
    for (const auto& [key, value] : entry.xattrs) {
      mix(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
      mix(value.data(), value.size());
    }
  }
  return h;
}

}  // namespace

std::size_t ForEachPowerCutState(const FileCallLog& log,
                                 const std::function<void(const FolderContent&, bool saved)>& check) {
  const auto& calls = log.calls;
  std::set<std::uint64_t> seen;
  for (std::size_t t = 0; t <= calls.size(); ++t) {
    // The calls made before the cut that no completed sync covers, grouped
    // by what they wait on: the folder's names (one group, since a folder
    // sync covers all of them) and each file's bytes.
    std::vector<std::size_t> pendingNames;
    std::map<int, std::vector<std::size_t>> pendingData;
    for (std::size_t i = 0; i < t; ++i) {
      const FileCall& c = calls[i];
      bool durable = false;
      for (std::size_t j = i + 1; j < t && !durable; ++j) {
        const FileCall& s = calls[j];
        durable = IsNameCall(c)
                      ? s.kind == FileCall::SyncFolder && s.name == FolderOfCall(c)
                      : (s.kind == FileCall::SyncFile || (s.kind == FileCall::SyncData && IsByteCall(c))) &&
                            s.file == c.file;
      }
      if (durable) continue;
      if (IsNameCall(c)) pendingNames.push_back(i);
      if (IsDataCall(c)) pendingData[c.file].push_back(i);
    }
    std::vector<std::vector<Outcome>> groups{OutcomesOf(log, pendingNames, false)};
    for (const auto& [file, pending] : pendingData) groups.push_back(OutcomesOf(log, pending, true));
    std::size_t total = 1;
    for (const auto& g : groups) total *= g.size();
    if (total > 200000) throw std::length_error("too many power-cut states to check");

    std::vector<std::size_t> pick(groups.size(), 0);
    for (std::size_t n = 0; n < total; ++n) {
      std::map<std::size_t, Action> actions;
      for (std::size_t g = 0; g < groups.size(); ++g)
        for (const auto& [i, a] : groups[g][pick[g]]) actions[i] = a;
      std::vector<Bytes> files(log.before.size());
      std::map<int, FileMeta> meta = log.meta;
      std::map<std::string, int> names;
      for (std::size_t f = 0; f < log.before.size(); ++f) {
        files[f] = log.before[f].second;
        names[log.before[f].first] = static_cast<int>(f);
      }
      for (std::size_t i = 0; i < t; ++i) {
        const FileCall& c = calls[i];
        const auto it = actions.find(i);
        const Action a = it == actions.end() ? Action{} : it->second;
        if (a.kind == Action::Lost) continue;
        if (c.file >= 0 && static_cast<std::size_t>(c.file) >= files.size()) files.resize(c.file + 1);
        switch (c.kind) {
          case FileCall::Create: names[c.name] = c.file; break;
          // A link's text is made with its name: it is there whole or not at all.
          case FileCall::Symlink:
            names[c.name] = c.file;
            files[static_cast<std::size_t>(c.file)] = c.data;
            break;
          case FileCall::Rename:
            if (const auto from = names.find(c.name); from != names.end()) {
              const int file = from->second;
              names.erase(from);
              names[c.to] = file;
            }
            break;
          case FileCall::Link:
            if (const auto from = names.find(c.name); from != names.end()) names[c.to] = from->second;
            break;
          case FileCall::Unlink: names.erase(c.name); break;
          case FileCall::Truncate:
          case FileCall::Write: ApplyData(files[static_cast<std::size_t>(c.file)], c, a); break;
          case FileCall::Chmod: meta[c.file].mode = static_cast<std::uint32_t>(c.offset); break;
          case FileCall::Chown: meta[c.file].owner = c.offset; break;
          case FileCall::SetXattr: meta[c.file].xattrs[c.to] = c.data; break;
          case FileCall::RemoveXattr: meta[c.file].xattrs.erase(c.to); break;
          default: break;
        }
      }
      FolderContent state;
      for (const auto& [name, file] : names) {
        const bool link = log.links.count(file) > 0;
        const FileMeta m = link ? FileMeta{} : meta[file];
        state[name] = {files[static_cast<std::size_t>(file)], link, m.mode, m.owner, m.xattrs};
      }
      // A folder a cut may leave both before and after the save returned is
      // checked twice: once it may be old or new, then it must be new.
      const bool saved = t == calls.size();
      if (seen.insert(HashOf(state) ^ saved).second) check(state, saved);
      // The next combination.
      for (std::size_t g = 0; g < groups.size(); ++g) {
        if (++pick[g] < groups[g].size()) break;
        pick[g] = 0;
      }
    }
  }
  return seen.size();
}

pid_t EndedPid() {
  static const pid_t pid = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  return pid;
}
