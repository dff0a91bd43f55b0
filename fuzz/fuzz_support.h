#pragma once
// What the fuzz programs share: a program folder of their own for the
// readers that open work files by name, and a reader of the fuzzer's bytes
// that splits one input into the values a harness needs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

// A fresh temporary folder, the harnesses' program folder, made on first use
// and removed when the process ends normally.
const WorkFolder& FuzzFolder();
// A prompter that answers every question with its most cautious choice
// (Cancel/No/Ok) and every file dialog with nothing.
Prompter& FuzzPrompter();
// Writes `data` as the file `name` of the fuzz folder, replacing what was
// there (a plain write: the readers under test never see a half file).
void PutFuzzFile(std::string_view name, std::span<const std::uint8_t> data);
void EraseFuzzFile(std::string_view name);

// Takes values off the front of the fuzzer's bytes; a value past the end
// reads as 0, so every input is usable.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_[0];
    rest_ = rest_.subspan(1);
    return b;
  }
  // A chunk of 1..maxLength bytes (fewer at the end); its length comes first.
  std::span<const std::uint8_t> Chunk(std::size_t maxLength) {
    const std::size_t n = std::min<std::size_t>(1 + Byte() % maxLength, rest_.size());
    const auto chunk = rest_.first(n);
    rest_ = rest_.subspan(n);
    return chunk;
  }
  std::span<const std::uint8_t> Rest() const { return rest_; }
  bool Empty() const { return rest_.empty(); }

 private:
  std::span<const std::uint8_t> rest_;
};

inline std::string_view TextOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Stops the run on a broken promise of a reader (the fuzzer reports it as a
// crash with the input that caused it).
#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)
