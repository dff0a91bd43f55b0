// Rich text (the main area's and the subtitle's source files, and what the
// Word conversion produces): the whole-document reader, and the paragraph
// reader fed in pieces of the sizes the input's first bytes choose, which
// must get through it too; the writer, which saves what the writing pad
// opened; and the subtitle's text files.
#include "editor/subtitle.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/gbk.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"

namespace {

// The characters a run holds beside its text stand, in order, where
// characters of the text start.
bool HeldInPlace(const RtfRun& run) {
  std::size_t at = 0;
  for (const RtfHeldChar& h : run.held) {
    while (at < h.at) at += GbkCharBytes(run.text, at);
    if (at != h.at || at >= run.text.size()) return false;
    at += GbkCharBytes(run.text, at);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::size_t piece = 1 + in.Byte() % 64;
  const std::string_view text = TextOf(in.Rest());

  const RtfDocument doc = ReadRichText(text);
  std::size_t runs = 0;
  for (const auto& p : doc.paragraphs)
    for (const auto& run : p.runs) {
      FUZZ_CHECK(run.format.halfPoints <= kMaxHalfPoints);
      FUZZ_CHECK(HeldInPlace(run));
      ++runs;
    }

  // Each paragraph written ends with its mark, and one empty paragraph
  // follows the last.
  FUZZ_CHECK(ReadRtf(WriteRtf(doc)).paragraphs.size() == doc.paragraphs.size() + 1);

  std::size_t at = 0;
  RichTextReader reader(
      [&](char* buffer, std::size_t want) {
        const std::size_t n = std::min({want, piece, text.size() - at});
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return n;
      },
      LooksLikeRtf(text) ? RichTextReader::Kind::Rtf : RichTextReader::Kind::PlainText);
  RtfParagraph p;
  std::size_t streamedRuns = 0;
  while (reader.Next(p)) {
    streamedRuns += p.runs.size();
    for (const auto& run : p.runs) FUZZ_CHECK(HeldInPlace(run));
  }
  FUZZ_CHECK(reader.Consumed() <= text.size());
  (void)streamedRuns;
  (void)runs;

  // The subtitle takes the same files as text.
  (void)ImportSubtitleText(text, LooksLikeRtf(text) ? SubtitleSource::RichText : SubtitleSource::Text);
  // And the subtitle panel reads its stored text, Title<N>.Txt.
  PutFuzzFile(WorkFiles::TitleTxt(1), in.Rest());
  FUZZ_CHECK(LoadTitleAreaFiles(FuzzFolder(), 1).text.size() <= kSubtitleMaxBytes);
  return 0;
}
