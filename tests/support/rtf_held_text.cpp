/*
 * Rebuilds a run's text as UTF-8 by walking its GBK bytes one character at a time, writing the
 * held character wherever the run's held list has an entry at that byte offset, and otherwise the
 * converted GBK bytes.
 */
#include "support/rtf_held_text.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace {

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) return out += static_cast<char>(c), out;
  const int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  // Once cut to a byte, 0xF00 >> n is the lead marker: 0xC0 for two bytes, 0xE0 for three, 0xF0
  // for four.
  out += static_cast<char>((0xF00 >> n) | (c >> (6 * (n - 1))));
  for (int i = n - 2; i >= 0; --i) out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
  return out;
}

}  // namespace

std::string HeldText(const RtfRun& run) {
  std::string out;
  auto held = run.held.begin();
  for (std::size_t at = 0; at < run.text.size();) {
    const std::size_t n = GbkCharBytes(run.text, at);
    // Held entries are matched in order and only at character starts; one out of order or
    // mid-character is never reached, and the check below fails.
    if (held != run.held.end() && held->at == at) {
      out += Utf8Of((held++)->ch);
    } else {
      out += GbkToUtf8(run.text.substr(at, n));
    }
    at += n;
  }
  EXPECT_EQ(held, run.held.end()) << "a held character off the text's characters";
  return out;
}

std::string HeldText(const RtfParagraph& p) {
  std::string out;
  for (const RtfRun& r : p.runs) out += HeldText(r);
  return out;
}
