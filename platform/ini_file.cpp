/*
 * Reads and writes INI profiles held as a list of lines, each keeping its own line end. FromText
 * splits the text, Read, Entries and Keys walk a section through VisitEntries, and WriteString
 * edits a key in place or inserts it, so Text joins the lines back byte for byte where nothing
 * changed. Section and key names compare through SameNameNoCase. Load and Save go through
 * WorkFolder, Load with a size cap.
 */
#include "platform/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/work_folder.h"

namespace {

// Strips blanks and tabs at the front, and blanks, tabs and carriage returns at the back, so a
// value never keeps the CR of a CRLF line.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return SameNameNoCase(a, b);
}

// "[name]" gives name; anything else is not a section line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  // A lone "[" is refused; anything after the ']' is ignored, so "[a] x" gives "a" and "[]" gives
  // an empty name.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};
std::optional<KeyLine> KeyOf(std::string_view line) {
  const std::string_view t = Trim(line);
  // A ';' line is a comment, and a line without '=' is no entry. Only the first '=' splits, so
  // "a=b=c" gives key "a" and value "b=c".
  if (t.empty() || t.front() == ';') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// Decimal, or hex after "$" or "0x", with an optional sign before either. "$FFFFFFFF" reaches
// 4294967295 and wraps to -1. "-0x10" gives -16. "3000000000" is refused at the range check.
std::optional<int> ParseInteger(std::string_view s) {
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * base + d;
    // Stopping past 2^32 keeps the long long from overflowing on a long string of digits.
    if (v > 0x1'0000'0000LL) return std::nullopt;
  }
  if (negative) v = -v;
  // Hex values may use all 32 bits (as the old conversion allowed).
  if (base == 16 && v > INT_MAX && v <= 0xFFFF'FFFFLL) v -= 0x1'0000'0000LL;
  if (v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  // New lines get CRLF when the text already has one or has no line feed at all (an empty or
  // one-line file); otherwise they get "\n".
  ini.eol_ = text.find("\r\n") != std::string_view::npos || text.find('\n') == std::string_view::npos ? "\r\n"
                                                                                                      : "\n";
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A last line without a line feed: every byte of it is text, a
      // carriage return at its end included.
      ini.lines_.push_back(Line{std::string(text.substr(start)), {}});
      break;
    }
    std::string_view line = text.substr(start, end - start);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    ini.lines_.push_back(Line{std::string(line), cr ? "\r\n" : "\n"});
    start = end + 1;
  }
  return ini;
}

void IniFile::InsertLine(std::size_t index, std::string text) {
  Line line{std::move(text), eol_};
  // Appended behind a last line without an end: that line gets one, and the
  // file still ends without one.
  if (index == lines_.size() && index > 0 && lines_.back().eol.empty()) {
    lines_.back().eol = eol_;
    line.eol.clear();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

IniFile IniFile::Load(const WorkFolder& folder, std::string_view name) {
  // The program's settings files are a few lines each; 4 MiB is far more.
  const auto data = folder.ReadIfExists(name, 4 << 20);
  // A missing file gives an empty profile whose new lines end in CRLF.
  if (!data) return IniFile{};
  return FromText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

template <class Visit>
void IniFile::VisitEntries(std::string_view section, Visit visit) const {
  // A section may appear more than once; all its parts are visited in order.
  bool inSection = false;
  for (const auto& line : lines_) {
    if (auto s = SectionOf(line.text)) {
      // A header of another name ends the section, and a repeat of the same name enters it again.
      inSection = SameNoCase(*s, section);
      continue;
    }
    if (!inSection) continue;
    // The visitor returns true to stop the walk.
    if (auto k = KeyOf(line.text); k && visit(k->key, k->value)) return;
  }
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  // The first entry of that key wins, as with the old profile routines.
  std::optional<std::string> found;
  VisitEntries(section, [&](std::string_view k, std::string_view v) {
    if (!SameNoCase(k, key)) return false;
    found = std::string(v);
    return true;
  });
  return found;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  auto v = Read(section, key);
  return v ? *v : std::string(fallback);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
  auto v = Read(section, key);
  if (!v) return fallback;
  auto n = ParseInteger(*v);
  return n ? *n : fallback;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  bool inSection = false;
  // This points after the header or after the section's last non-blank line, so a new key goes in
  // before the section's trailing blank lines.
  std::optional<std::size_t> sectionEnd;  // index after the last line of the section
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& text = lines_[i].text;
    if (auto s = SectionOf(text)) {
      // Only the first part of a repeated section is searched. A key held only in a later part
      // gets a new line in the first part, which Read then finds first.
      if (inSection) break;
      inSection = SameNoCase(*s, section);
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (auto k = KeyOf(text); k && SameNoCase(k->key, key)) {
      // The key keeps the spelling it has in the file and loses the blanks around '='. The line's
      // end stays as it was.
      lines_[i].text = std::string(k->key) + "=" + std::string(value);
      return;
    }
    if (!Trim(text).empty()) sectionEnd = i + 1;
  }
  std::string entry = std::string(key) + "=" + std::string(value);
  if (sectionEnd) {
    InsertLine(*sectionEnd, std::move(entry));
    return;
  }
  // With no such section, a header and the entry are appended at the end of the file.
  InsertLine(lines_.size(), "[" + std::string(section) + "]");
  InsertLine(lines_.size(), std::move(entry));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::RenameSection(std::string_view from, std::string_view to) {
  // This returns early when the two names are the same without regard to case, so the lines of
  // `to` are not dropped as those of another section.
  if (SameNoCase(from, to) || !HasSection(from)) return;
  const bool endless = !lines_.empty() && lines_.back().eol.empty();
  std::vector<Line> kept;
  bool dropping = false;
  for (Line& line : lines_) {
    if (auto s = SectionOf(line.text)) {
      // Dropping is judged by the header's old name before the rename, so the renamed parts of
      // `from` are kept. Dropping lasts until the next header of another name.
      dropping = SameNoCase(*s, to);
      if (SameNoCase(*s, from)) line.text = "[" + std::string(to) + "]";
    }
    if (!dropping) kept.push_back(std::move(line));
  }
  // A dropped last section may have taken the line without an end: the
  // file keeps ending as it did.
  if (endless && !kept.empty()) kept.back().eol.clear();
  lines_ = std::move(kept);
}

bool IniFile::HasSection(std::string_view section) const {
  for (const auto& line : lines_) {
    if (auto s = SectionOf(line.text); s && SameNoCase(*s, section)) return true;
  }
  return false;
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const auto& line : lines_) {
    if (auto s = SectionOf(line.text)) out.emplace_back(*s);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  VisitEntries(section, [&](std::string_view k, std::string_view v) {
    out.emplace_back(std::string(k), std::string(v));
    return false;
  });
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  // A key that appears more than once is listed each time.
  for (auto& [k, v] : Entries(section)) out.push_back(k);
  return out;
}

std::string IniFile::Text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

void IniFile::Save(const WorkFolder& folder, std::string_view name) const {
  folder.WriteWhole(name, Text());
}
