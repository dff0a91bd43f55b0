/*
 * Checks IniFile built from text or loaded from a program folder. Section and key names match
 * whatever their case. A write changes a matching line in place, puts a new key after its
 * section's last key line, and puts a new section at the end of the file. Text() gives back every
 * untouched line byte for byte, whatever its line end, and a file that is missing loads as empty.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "support/temp_program_folder.h"

TEST(IniFile, SectionsAndKeysIgnoreCaseAndIntegersFallBack) {
  // Worked cases: the trailing space after 20 is ignored, "12x" is not a whole integer so the
  // default 50 comes back, and "0x1F" reads as hex 31.
  const IniFile ini = IniFile::FromText("; comment\r\n[MAIN]\r\niipdelay = 20 \r\nbad=12x\r\nhex=0x1F\r\n");
  EXPECT_EQ(ini.ReadInteger("Main", "iIPDelay", 50), 20);
  EXPECT_EQ(ini.ReadInteger("main", "bad", 50), 50);
  EXPECT_EQ(ini.ReadInteger("Main", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Main", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Other", "iIPDelay", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Main", "iIPDelay", 50), 20);
  // A value past the int range falls back to the default, while a leading minus sign is read.
  EXPECT_EQ(IniFile::FromText("[a]\nx=99999999999\n").ReadInteger("a", "x", 3), 3);
  EXPECT_EQ(IniFile::FromText("[a]\nx=-4\n").ReadInteger("a", "x", 3), -4);
}

TEST(IniFile, WritingKeepsOtherLinesAndGbkBytes) {
  const std::string text =
      "; kept\r\n[Main]\r\niIPDelay=20\r\nname=\xCF\xD4\xCA\xBE\r\n\r\n[Other]\r\nodd line\r\n";
  IniFile ini = IniFile::FromText(text);
  // The key keeps the file's own spelling "iIPDelay", and "new=1" goes before the blank line that
  // closes Main.
  ini.WriteInteger("main", "IIPDELAY", 100);
  ini.WriteString("Main", "new", "1");
  ini.WriteString("Third", "k", "v");
  EXPECT_EQ(
      ini.Text(),
      "; kept\r\n[Main]\r\niIPDelay=100\r\nname=\xCF\xD4\xCA\xBE\r\nnew=1\r\n\r\n[Other]\r\nodd line\r\n"
      "[Third]\r\nk=v\r\n");
  EXPECT_EQ(IniFile::FromText(text).Text(), text);
}

TEST(IniFile, ListsSectionsAndEntriesInFileOrder) {
  const IniFile ini = IniFile::FromText("[SixTeen]\n0=a\n1=b\n[Eight]\n0=c\n");
  // Names come back as the file spells them and in file order, while Keys finds "SixTeen" through
  // "sixteen".
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"SixTeen", "Eight"}));
  EXPECT_EQ(ini.Keys("sixteen"), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(ini.HasSection("EIGHT"));
  EXPECT_FALSE(ini.HasSection("Four"));
}

TEST(IniFile, ARenamedSectionKeepsItsLinesAndHidesNoneBehindAnOldOne) {
  IniFile ini = IniFile::FromText("; note\r\n[1]\r\nk=new\r\n\r\n[0]\r\nk=stale\r\n[2]\r\nj=2\r\n[1]\r\nm=3");
  // The stale "[0]" block is dropped with its key, and both "[1]" headers become "[0]", so "k" now
  // reads "new".
  ini.RenameSection("1", "0");
  EXPECT_EQ(ini.Text(), "; note\r\n[0]\r\nk=new\r\n\r\n[2]\r\nj=2\r\n[0]\r\nm=3");
  EXPECT_EQ(ini.Read("0", "k"), "new");
  // A section the file lacks changes nothing, and neither does its own name.
  const std::string text = ini.Text();
  ini.RenameSection("5", "2");
  ini.RenameSection("2", "2");
  EXPECT_EQ(ini.Text(), text);
  // The section dropped was the last one, without an end of line.
  IniFile last = IniFile::FromText("[3]\nk=1\n[2]\nk=0");
  // Dropping the last section also takes the line end before it, so the text ends "k=1" just as
  // the dropped section ended without one.
  last.RenameSection("3", "2");
  EXPECT_EQ(last.Text(), "[2]\nk=1");
}

class IniFileFolderTest : public TempProgramFolderTest {};

TEST_F(IniFileFolderTest, MissingFileIsEmptyAndSaveWritesWhole) {
  // The folder finds the file whatever the case of its name: config.ini, Config.ini and CONFIG.INI
  // all reach one file.
  IniFile ini = IniFile::Load(folder_, "config.ini");
  EXPECT_EQ(ini.ReadInteger("Main", "iIPDelay", 50), 50);
  ini.WriteInteger("Main", "iIPDelay", 30);
  ini.Save(folder_, "Config.ini");
  EXPECT_EQ(IniFile::Load(folder_, "CONFIG.INI").ReadInteger("Main", "iIPDelay", 50), 30);
}

TEST(IniFile, LoadAndSaveKeepAnyFileByteForByte) {
  const char* texts[] = {
      "",
      "aa\r\r",  // a carriage return at the very end once got lost
      "aa\r",
      "[a]\r\nk=1",           // no end on the last line
      "[a]\nk=1\r\nj=2\n",    // mixed line ends
      "[a]\r\n\r\n\n\r\r\n",  // blank lines of every kind
      "\r\n",
      "\n",
      "[a]\rk=1\r",                      // carriage returns only
      "[a]\r\nodd\rline\r\n\xCF\xD4\r",  // a stray CR inside a line, GBK bytes
  };
  for (const char* text : texts) {
    std::string bytes = text;
    // Three rounds, so any byte lost or gained on each parse would add up and show.
    for (int round = 0; round < 3; ++round) bytes = IniFile::FromText(bytes).Text();
    EXPECT_EQ(bytes, text);
  }
  // A change keeps the bytes of the lines it does not touch.
  IniFile ini = IniFile::FromText("[a]\nk=1\r\nx=2\r\r");
  ini.WriteString("a", "k", "3");
  ini.WriteString("b", "n", "4");
  EXPECT_EQ(ini.Text(), "[a]\nk=3\r\nx=2\r\r\r\n[b]\r\nn=4");
  // The stray carriage returns after "x=2" do not become part of its value.
  EXPECT_EQ(ini.ReadString("a", "x", ""), "2");
}

TEST_F(IniFileFolderTest, ATrailingCarriageReturnSurvivesRepeatedSaves) {
  // Written straight to disk so that Load, not FromText, has to keep the lone trailing CR.
  WriteFile("odd.ini", std::string("[a]\r\nk=aa\r\r"));
  for (int i = 0; i < 3; ++i) {
    IniFile ini = IniFile::Load(folder_, "odd.ini");
    ini.Save(folder_, "odd.ini");
  }
  EXPECT_EQ(StringOf(ReadFile("odd.ini")), "[a]\r\nk=aa\r\r");
}
