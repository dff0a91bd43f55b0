/*
 * Exercises ConvertDocToRtf, which turns a .doc or .docx into an .rtf beside it through an
 * external converter wrapped by WordConverter and reports problems through the prompter. Most
 * tests pass shell scripts written into the temporary folder as the converter, each answering the
 * suite's command line in its own way: writing a result, writing none, taking too long, or running
 * until the caller's waiter throws. The last test runs the installed office suite end to end and
 * reads the result back with ReadRtf. prompter_ records every message shown, and Answer sets the
 * reply the next box gets.
 */
#include "platform/word_converter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/gbk.h"
#include "platform/rtf_reader.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& text) {
  // Binary mode keeps the bytes as given, and trunc leaves nothing of an older, longer file.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stand-in converter: a script that takes the suite's arguments.
fs::path Script(const fs::path& dir, const std::string& name, const std::string& body) {
  const fs::path p = dir / name;
  Write(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
  return p;
}

// Writes "{\rtf1 fake}" as <outdir>/<name>.rtf, as the suite does.
constexpr char kFakeBody[] =
    "while [ $# -gt 1 ]; do if [ \"$1\" = --outdir ]; then out=$2; fi; shift; done\n"
    "b=$(basename \"$1\"); printf '{\\\\rtf1 fake}' > \"$out/${b%.*}.rtf\"\n";

class WordConverterTest : public TempProgramFolderTest {};

// Only the text after the last dot of the file name is swapped, whatever its length or case; dots
// in folder names or earlier in the file name stay.
TEST(RtfNameForTest, TheExtensionIsReplacedWhateverItsLength) {
  EXPECT_EQ(RtfNameFor("/d/x/report.doc"), fs::path("/d/x/report.rtf"));
  EXPECT_EQ(RtfNameFor("/d/x/report.docx"), fs::path("/d/x/report.rtf"));
  EXPECT_EQ(RtfNameFor("/d/x.y/a.b.DOC"), fs::path("/d/x.y/a.b.rtf"));
}

TEST_F(WordConverterTest, WithoutAConverterTheNotInstalledMessageIsShown) {
  Write(Dir() / "a.doc", "x");
  std::string rtf;
  // A converter that cannot be found fails before anything runs: one message, and rtf stays empty.
  EXPECT_FALSE(
      ConvertDocToRtf(prompter_, (Dir() / "a.doc").string(), rtf, WordConverter("no-such-converter-here")));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "没有安装Microsoft Office Word 2000,请先安装再使用！");
  EXPECT_TRUE(rtf.empty());
}

TEST_F(WordConverterTest, AnExistingRtfIsReplacedOnlyAfterTheUserAgreed) {
  const fs::path fake = Script(Dir(), "fake-office", kFakeBody);
  Write(Dir() / "x.docx", "doc");
  Write(Dir() / "x.rtf", "mine");
  std::string rtf;
  // Because x.rtf already exists, the user is asked with Ok and Cancel; Cancel stops before the
  // converter writes anything.
  prompter_.Answer(MsgAnswer::Cancel);
  EXPECT_FALSE(ConvertDocToRtf(prompter_, (Dir() / "x.docx").string(), rtf, WordConverter(fake.string())));
  EXPECT_EQ(Read(Dir() / "x.rtf"), "mine");
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].buttons, MsgButtons::OkCancel);

  prompter_.Answer(MsgAnswer::Ok);
  EXPECT_TRUE(ConvertDocToRtf(prompter_, (Dir() / "x.docx").string(), rtf, WordConverter(fake.string())));
  EXPECT_EQ(rtf, (Dir() / "x.rtf").string());
  EXPECT_EQ(Read(Dir() / "x.rtf"), "{\\rtf1 fake}");
  // The result takes exactly the name RtfNameFor gives, with no doubled dot.
  EXPECT_FALSE(fs::exists(Dir() / "x..rtf"));
}

TEST_F(WordConverterTest, ANoResultOrAnOverrunIsAFailureThatWritesNothing) {
  Write(Dir() / "x.doc", "doc");
  std::string rtf;
  const fs::path silent = Script(Dir(), "silent-office", "exit 0\n");
  // A converter that exits 0 without writing the .rtf is a failure too.
  EXPECT_FALSE(ConvertDocToRtf(prompter_, (Dir() / "x.doc").string(), rtf, WordConverter(silent.string())));
  const fs::path slow = Script(Dir(), "slow-office", "sleep 20\n");
  // A 300 ms limit against a 20 s sleep: the run is cut off, and its message is the second one
  // checked below.
  EXPECT_FALSE(ConvertDocToRtf(prompter_, (Dir() / "x.doc").string(), rtf,
                               WordConverter(slow.string(), std::chrono::milliseconds(300))));
  EXPECT_FALSE(fs::exists(Dir() / "x.rtf"));
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[1].title, "提示");
  EXPECT_NE(prompter_.Messages()[1].text.find("没有按时完成"), std::string::npos);
}

// The caller spends the converter's run in its waiter (a window handles its
// events there); a waiter that gives up ends the converter with it.
TEST_F(WordConverterTest, TheCallerWaitsThroughItsWaiterAndAWaiterThatThrowsEndsTheConverter) {
  Write(Dir() / "x.doc", "doc");
  WordConverter slow(Script(Dir(), "slow-office", std::string("sleep 0.3\n") + kFakeBody).string());
  int slices = 0;
  // The waiter gets each slice of the wait; sleeping for the slice keeps the timing, and the 0.3 s
  // script must span more than one slice.
  slow.SetWaiter([&](std::chrono::milliseconds slice) {
    ++slices;
    EXPECT_GT(slice.count(), 0);
    std::this_thread::sleep_for(slice);
  });
  std::string rtf;
  EXPECT_TRUE(ConvertDocToRtf(prompter_, (Dir() / "x.doc").string(), rtf, slow));
  EXPECT_EQ(Read(Dir() / "x.rtf"), "{\\rtf1 fake}");
  EXPECT_GT(slices, 1);

  fs::remove(Dir() / "x.rtf");
  WordConverter stuck(
      Script(Dir(), "stuck-office", "echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 20\n").string());
  stuck.SetWaiter([&](std::chrono::milliseconds) {
    // Throws only once the pid file has content, so the converter has surely started before the
    // caller gives up.
    if (fs::exists(Dir() / "pid") && fs::file_size(Dir() / "pid") > 0) throw std::runtime_error("gave up");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  EXPECT_THROW(ConvertDocToRtf(prompter_, (Dir() / "x.doc").string(), rtf, stuck), std::runtime_error);
  const pid_t pid = static_cast<pid_t>(std::stol(Read(Dir() / "pid")));
  // Signal 0 only tests whether the process exists; a zombie would still answer, so -1 shows it
  // was both killed and waited for.
  EXPECT_EQ(::kill(pid, 0), -1) << "the converter was ended and reaped";
  EXPECT_FALSE(fs::exists(Dir() / "x.rtf"));
}

// A real document through the office suite: an .rtf written the way the
// writing pad writes it becomes a .docx, and that .docx comes back as the
// suite's own rich text, with text, weight, colour and alignment kept.
TEST_F(WordConverterTest, ARealDocxComesBackAsRichText) {
  const WordConverter converter;
  ASSERT_FALSE(converter.Locate().empty())
      << "this test needs LibreOffice's soffice (Debian package libreoffice-writer-nogui, which "
         "scripts/install-deps.sh installs)";
  const fs::path source = Dir() / "src" / "page.rtf";
  fs::create_directories(source.parent_path());
  Write(source,
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
        "{\\colortbl ;\\red0\\green0\\blue255;}\\pard\\qc\\f0\\fs24 \\'c4\\'e3\\'ba\\'c3\\cf1\\b Blue\\par}");
  // The first conversion makes page.docx from the written .rtf; a profile folder of its own keeps
  // the suite off the user's profile.
  const std::string command = "cd '" + Dir().string() + "' && '" + converter.Locate().string() +
                              "' -env:UserInstallation=file://" + (Dir() / "profile").string() +
                              " --headless --convert-to docx --outdir '" + Dir().string() +
                              "' src/page.rtf >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(fs::exists(Dir() / "page.docx"));

  std::string rtf;
  ASSERT_TRUE(ConvertDocToRtf(prompter_, (Dir() / "page.docx").string(), rtf, converter))
      << prompter_.Messages().size();
  // The result lands beside the .docx as page.rtf, with no earlier file there to ask about.
  EXPECT_EQ(rtf, (Dir() / "page.rtf").string());
  const RtfDocument doc = ReadRtf(Read(rtf));
  const RtfParagraph* text = nullptr;
  // The last non-empty paragraph is the one checked, since the round trip may add empty ones.
  for (const auto& p : doc.paragraphs)
    if (!p.Empty()) text = &p;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->align, RtfAlign::Centre);
  std::string all;
  bool blueBold = false;
  for (const auto& r : text->runs) {
    all += GbkToUtf8(r.text);
    if (GbkToUtf8(r.text).find("Blue") != std::string::npos)
      blueBold = r.format.bold && r.format.colour == RtfColour{false, 0, 0, 255};
  }
  EXPECT_EQ(all, "你好Blue");
  EXPECT_TRUE(blueBold);
}

}  // namespace
