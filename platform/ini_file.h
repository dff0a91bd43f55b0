#pragma once
// INI files as the old profile routines treated them: sections and keys are
// matched without regard to case, values are raw bytes (GBK kept), integers
// fall back to a default, and lines the routines do not touch (comments,
// blank lines, odd lines) are kept as they are when the file is written back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WorkFolder;

class IniFile {
 public:
  IniFile() = default;
  static IniFile FromText(std::string_view text);
  // A missing file is an empty profile; an unreadable one throws IoError.
  static IniFile Load(const WorkFolder& folder, std::string_view name);

  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Decimal with optional sign, or hex as "0x.." / "$..", surrounding blanks
  // ignored; anything else (or a value beyond 32 bits) gives the fallback.
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);

  // Every part of section `from` takes the name `to`, its lines kept; the
  // lines a section `to` held before go with it, since the first entry of a
  // key wins and they would hide the renamed ones. Nothing changes when
  // `from` is missing.
  void RenameSection(std::string_view from, std::string_view to);

  bool HasSection(std::string_view section) const;
  std::vector<std::string> Sections() const;
  // Keys of a section in file order (as spelled in the file).
  std::vector<std::string> Keys(std::string_view section) const;
  // Every "key=value" line of a section, values in file order.
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

  // The file's bytes: a profile that was loaded and not changed gives back
  // exactly what it was read from, whatever its line ends.
  std::string Text() const;
  // Written whole through a temporary file.
  void Save(const WorkFolder& folder, std::string_view name) const;

 private:
  // A line keeps its own end ("\r\n", "\n", or none for a last line without
  // one), so odd endings survive a load and save unchanged.
  struct Line {
    std::string text;
    std::string eol;
  };
  // Calls visit(key, value) for the entries of a section in file order,
  // without copying them, until it returns true.
  template <class Visit>
  void VisitEntries(std::string_view section, Visit visit) const;
  // Inserts a line at `index` with the file's usual line end.
  void InsertLine(std::size_t index, std::string text);

  std::vector<Line> lines_;
  std::string eol_ = "\r\n";  // what new lines end with
};
