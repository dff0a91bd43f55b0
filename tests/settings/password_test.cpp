/*
 * Tests the program password. With no PasswordHash in Config.ini, only the shipped default passes.
 * RunSetPassword asks twice through a SecretReader and stores an argon2id hash with a fresh salt.
 * Verification turns away damaged hashes and hashes whose stated cost is too large. The fixture's
 * SetPassword feeds a script of lines, with std::nullopt standing for end of input, and keeps
 * every prompt and report for checking. IsSetPasswordCommand spots the command-line switch that
 * starts this flow.
 */
#include "settings/password.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/ini_file.h"
#include "support/temp_program_folder.h"

namespace {

class PasswordTest : public TempProgramFolderTest {
 protected:
  // Answers the prompts from a script and records what was asked.
  int SetPassword(std::deque<std::optional<std::string>> lines) {
    // Each prompt takes the next scripted line, so a script must hold at least as many lines as
    // the prompts asked.
    const SecretReader read = [&](const std::string& prompt) {
      prompts_.push_back(prompt);
      auto line = lines.front();
      lines.pop_front();
      return line;
    };
    return RunSetPassword(folder_, read, [&](const std::string& text) { reports_.push_back(text); });
  }
  std::vector<std::string> prompts_, reports_;
};

TEST_F(PasswordTest, ShippedDefaultIsComparedExactly) {
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=50\r\n"));
  // Without a stored hash the comparison is exact: there is no trimming, no prefix or longer
  // match, and the empty string fails.
  EXPECT_TRUE(CheckPassword(folder_, "168"));
  for (const char* wrong : {"", "168 ", " 168", "16", "1680"})
    EXPECT_FALSE(CheckPassword(folder_, wrong)) << wrong;
}

TEST_F(PasswordTest, SetPasswordStoresOnlyASaltedHash) {
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=30\r\n; kept\r\n"));
  // A return of 0 means the password was stored. The two matching entries give exactly two
  // prompts.
  ASSERT_EQ(SetPassword({"lamp-7 ", "lamp-7 "}), 0);
  EXPECT_EQ(prompts_.size(), 2u);
  const std::string text = StringOf(ReadFile("Config.ini"));
  // The plain text never reaches the file or any report, while the other key and the comment line
  // survive the rewrite.
  EXPECT_EQ(text.find("lamp-7"), std::string::npos);
  EXPECT_NE(text.find("iIPDelay=30"), std::string::npos);
  EXPECT_NE(text.find("; kept"), std::string::npos);
  const auto hash = IniFile::FromText(text).Read("Main", "PasswordHash");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  for (const auto& r : reports_) EXPECT_EQ(r.find("lamp-7"), std::string::npos);

  EXPECT_TRUE(CheckPassword(folder_, "lamp-7 "));  // the trailing blank is part of it
  EXPECT_FALSE(CheckPassword(folder_, "lamp-7"));
  EXPECT_FALSE(CheckPassword(folder_, "168"));
  EXPECT_FALSE(CheckPassword(folder_, ""));

  // The same password twice gets a new salt.
  ASSERT_EQ(SetPassword({"lamp-7 ", "lamp-7 "}), 0);
  // Setting the same password again yields a different stored hash, because the salt is new each
  // time.
  EXPECT_NE(*IniFile::Load(folder_, "Config.ini").Read("Main", "PasswordHash"), *hash);
}

TEST_F(PasswordTest, MismatchEmptyOrEndOfInputChangesNothing) {
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=50\r\n"));
  const Bytes before = ReadFile("Config.ini");
  // Each run returns 1 and writes one report. The cases are a mismatch, an empty entry, end of
  // input at the first prompt and end of input at the second. The file stays byte-identical, so
  // 168 still works.
  EXPECT_EQ(SetPassword({"abc", "abd"}), 1);
  EXPECT_EQ(SetPassword({"", ""}), 1);
  EXPECT_EQ(SetPassword({std::nullopt}), 1);
  EXPECT_EQ(SetPassword({"abc", std::nullopt}), 1);
  EXPECT_EQ(ReadFile("Config.ini"), before);
  EXPECT_TRUE(CheckPassword(folder_, "168"));
  EXPECT_EQ(reports_.size(), 4u);
}

TEST_F(PasswordTest, DamagedHashLetsNobodyIn) {
  WriteFile("Config.ini", std::string("[Main]\r\nPasswordHash=168\r\n"));
  // A stored value that is not a valid hash admits nobody, not even when its own text is entered.
  // A string of 500 '$' characters is rejected as well.
  EXPECT_FALSE(CheckPassword(folder_, "168"));
  EXPECT_FALSE(VerifyPasswordHash(std::string(500, '$'), "x"));
}

TEST_F(PasswordTest, HashAskingForAHugeCostIsRefusedAtOnce) {
  // A stored hash names its own cost; verifying these as they stand would
  // run for hours or take gigabytes before saying no.
  const std::string real = HashPassword("pw");
  EXPECT_TRUE(VerifyPasswordHash(real, "pw"));
  // tail keeps everything from the '$' after the p= parameter, that is, the real salt and hash, so
  // only the cost part is forged. The forged costs are t near 2^32 passes, m of 4194304 KiB (4
  // GiB), and 255 lanes.
  const std::string tail = real.substr(real.find("$", real.find("p=")));
  for (const char* cost : {"m=65536,t=4294967295,p=1", "m=4194304,t=2,p=1", "m=65536,t=2,p=255"}) {
    SCOPED_TRACE(cost);
    EXPECT_FALSE(VerifyPasswordHash("$argon2id$v=19$" + std::string(cost) + tail, "pw"));
  }
}

TEST(PasswordCommand, RecognisedAmongTheArguments) {
  char prog[] = "tessaview", opt[] = "--set-password", other[] = "--x";
  char* with[] = {prog, other, opt};
  char* without[] = {prog, other};
  // The switch is found in any position, here after another argument.
  EXPECT_TRUE(IsSetPasswordCommand(3, with));
  EXPECT_FALSE(IsSetPasswordCommand(2, without));
}

}  // namespace
