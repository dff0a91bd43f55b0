// Dotted addresses as the IP-address edit takes them, and the send delay
// rules both programs share.
#include "platform/ip_text.h"

#include <gtest/gtest.h>

#include "platform/net_delay.h"

namespace {

// Worked rules: fewer than four fields gives nothing, an empty or unreadable field becomes 255, a
// value over 255 is held at 255, and fields past the fourth are dropped.
TEST(IPString, AssignedAddressesParseAsTheControlTakesThem) {
  struct Case {
    const char* text;
    const char* result;  // nullptr: no field changes
  } cases[] = {
      {"192.168.0.175", "192.168.0.175"},
      {"10", nullptr},
      {"1.2.3", nullptr},
      {"1..3.4", "1.255.3.4"},
      {"1.2.3.4abc", "1.2.3.255"},
      {"1.2.3.4.5", "1.2.3.4"},
      {"300.1.1.1", "255.1.1.1"},
      {"", nullptr},
      {"...", "255.255.255.255"},
      {"-1.2.3.4", "255.2.3.4"},
      {" 1.2.3.4", "255.2.3.4"},
      {"0001.+1.-0.010", "1.1.0.10"},
      {"+.-.0000000000256.00000000255", "255.255.255.255"},
  };
  for (const Case& c : cases) {
    const auto got = ParseIPString(c.text);
    if (!c.result) {
      EXPECT_FALSE(got) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(IPOctetsText(*got), c.result) << c.text;
    }
  }
}

TEST(SendDelay, RateLabelKeyFilterAndExitRule) {
  struct Rate {
    const char* text;
    const char* label;  // nullptr: the label keeps its caption
  } rates[] = {{"5", "通讯速率：285KB/S"},
               {"10", "通讯速率：142KB/S"},
               {"50", "通讯速率：28KB/S"},
               {"100", "通讯速率：14KB/S"},
               {"200", "通讯速率：7KB/S"},
               {" 50 ", "通讯速率：28KB/S"},
               {"0", nullptr},
               {"00", nullptr},
               {"5.", nullptr},
               {"", nullptr},
               {"-5", nullptr}};
  for (const Rate& r : rates) {
    // The label's figure falls as the delay rises (10 gives 142, 100 gives 14). Zero, empty,
    // signed or non-integer text leaves the caption alone, but surrounding spaces are allowed.
    const auto got = DelayRateText(r.text);
    if (r.label)
      EXPECT_EQ(got, std::optional<std::string>(r.label)) << r.text;
    else
      EXPECT_FALSE(got) << r.text;
  }
  // On exit, a delay above 300 is reset to 200, one below 5 is raised to 5, and text that is not
  // an integer, such as "5.", is left as it is.
  EXPECT_EQ(DelayTextOnExit("500"), std::optional<std::string>("200"));
  EXPECT_EQ(DelayTextOnExit("301"), std::optional<std::string>("200"));
  EXPECT_EQ(DelayTextOnExit("300"), std::nullopt);
  EXPECT_EQ(DelayTextOnExit("3"), std::optional<std::string>("5"));
  EXPECT_EQ(DelayTextOnExit("5"), std::nullopt);
  EXPECT_EQ(DelayTextOnExit("5."), std::nullopt);
  EXPECT_FALSE(DelayValue("5."));
  // Codes 8 and 13 are backspace and carriage return in ASCII. The dot passes the key filter even
  // though DelayValue rejects "5.".
  for (char32_t c : {U'0', U'9', U'.', char32_t{8}, char32_t{13}}) EXPECT_TRUE(DelayKeyPasses(c));
  for (char32_t c : {U'a', U'-', U' ', U'中'}) EXPECT_FALSE(DelayKeyPasses(c));
}

}  // namespace
