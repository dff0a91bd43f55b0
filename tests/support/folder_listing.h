#pragma once
// What a program folder holds, as the tests of saves with linked work files
// compare it: the work files' bytes as the program reads them (through their
// links), the links' texts, and the hidden names a save may leave behind.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/work_folder.h"

inline std::map<std::string, Bytes> WorkFileContents(const std::filesystem::path& dir) {
  std::map<std::string, Bytes> files;
  const WorkFolder folder(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (!std::filesystem::is_directory(e.path()))
      files[e.path().filename().string()] = *folder.ReadIfExists(e.path().filename().string());
  return files;
}

inline std::map<std::string, std::string> LinksIn(const std::filesystem::path& dir) {
  std::map<std::string, std::string> links;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(e.path())))
      links[e.path().filename().string()] = std::filesystem::read_symlink(e.path()).string();
  return links;
}

inline std::vector<std::string> HiddenIn(const std::filesystem::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().filename().string());
  return hidden;
}

// Every entry under `dir`, links not followed: a file's bytes as text, a
// link's text after "-> ", an empty text for a folder.
inline std::map<std::string, std::string> TreeListing(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink())
      out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = {};
    else {
      std::ifstream in(e.path(), std::ios::binary);
      out[name].assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}
