/*
 * Tests how ReadIPDelay reads iIPDelay from the [Main] section of Config.ini. It gives 50 when the
 * file, section, key or a number is missing, 100 for a stored 0, and otherwise the stored value.
 * Negative values are kept, and section and key match whatever their case.
 */
#include "editor/config_settings.h"

#include <gtest/gtest.h>

#include "support/temp_program_folder.h"

namespace {

class IPDelayTest : public TempProgramFolderTest {};

TEST_F(IPDelayTest, StoredValuesMissingKeysAndZero) {
  EXPECT_EQ(ReadIPDelay(folder_), 50) << "no Config.ini";
  const std::pair<const char*, int> rows[] = {
      {"[Main]\r\niIPDelay=20\r\n", 20}, {"[Main]\r\niIPDelay=0\r\n", 100},
      {"[Main]\r\nOther=1\r\n", 50},     {"[main]\r\nIIPDELAY=-5\r\n", -5},
      {"[Other]\r\niIPDelay=7\r\n", 50}, {"[Main]\r\niIPDelay=abc\r\n", 50},
  };
  for (const auto& [text, expected] : rows) {
    WriteFile("Config.ini", std::string(text));
    EXPECT_EQ(ReadIPDelay(folder_), expected) << text;
  }
}

TEST_F(IPDelayTest, AnUnreadableConfigGivesTheDefaultSilently) {
  // A folder named Config.ini cannot be opened as a file, so the default must come back with no
  // message shown.
  std::filesystem::create_directories(Dir() / "Config.ini" / "x");
  EXPECT_EQ(ReadIPDelay(folder_), 50);
  EXPECT_TRUE(prompter_.Messages().empty());
}

}  // namespace
