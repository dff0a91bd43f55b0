// The FPGA images of the program folder, the download frame and its send.
#include "settings/fpga_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "link/fake_coordinator.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

class FpgaTest : public SenderTest {
 protected:
  void SetUp() override {
    SenderTest::SetUp();
    // The folder as a Windows copy spells it; found without regard to case.
    WriteFile("fpga/scan3mn.rbf", Bytes{0x33, 0x33});
    WriteFile("fpga/Scan1MN.rbf", Bytes{0x11});
    WriteFile("fpga/Scan12MN.rbf", Bytes{0xC0, 0xC1, 0xC2});
    WriteFile("fpga/Scan40MN.rbf", Bytes{0x40});  // beyond 32: not an image of the list
    WriteFile("fpga/Scan2.rbf", Bytes{0x02});
  }
};

TEST_F(FpgaTest, ListsTheImagesThatExistInNumberOrder) {
  EXPECT_EQ(ListFpgaImages(folder_),
            (std::vector<std::string>{"Scan1MN.rbf", "Scan3MN.rbf", "Scan12MN.rbf"}));
}

TEST_F(FpgaTest, FrameJoinsTheCheckedImagesInListOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> checked;
    int position;
    int count;
    Bytes frame;
  } cases[] = {
      {"one image at position 5", {"Scan3MN.rbf"}, 5, 1, {0x55, 5, 0x33, 0x33, 0xAA}},
      {"three images: slot 3 + 16",
       {"Scan1MN.rbf", "Scan3MN.rbf", "Scan12MN.rbf"},
       5,
       3,
       {0x55, 19, 0x11, 0x33, 0x33, 0xC0, 0xC1, 0xC2, 0xAA}},
      {"a file gone since the listing is skipped and not counted",
       {"Scan1MN.rbf", "Scan9MN.rbf"},
       2,
       1,
       {0x55, 2, 0x11, 0xAA}},
      {"nothing left", {"Scan9MN.rbf"}, 4, 0, {0x55, 4, 0xAA}},
  };
  for (const Case& c : cases) {
    const FpgaDownload d = BuildFpgaDownload(folder_, c.checked, c.position);
    EXPECT_EQ(d.imageCount, c.count) << c.name;
    EXPECT_EQ(d.frame, c.frame) << c.name;
  }
}

TEST_F(FpgaTest, GoesToEveryCardOfTheScreensLineAt57600) {
  Configure(2, 4, kCommNetwork);  // neither model nor link is looked at
  Rec(2).SetComPort(5);
  ASSERT_TRUE(SendFpgaImages(ctx, folder_, 2, {"Scan12MN.rbf"}, 7));
  const TransferRequest& r = link.Last();
  ASSERT_EQ(r.Via(), Transport::Serial);
  EXPECT_EQ(r.Serial().window, SendWindowClass::SendComm);
  EXPECT_EQ(r.Serial().baudRate, 57600);
  EXPECT_EQ(r.Serial().comPort, 5);
  EXPECT_EQ(r.Serial().address, 0x55);
  EXPECT_EQ(r.Serial().extra, 0xBB);
  EXPECT_EQ(r.caption, "下载FPGA程序");
  EXPECT_EQ(r.screenIndex, 2);
  EXPECT_EQ(r.frame, (Bytes{0x55, 7, 0xC0, 0xC1, 0xC2, 0xAA}));
  // A transfer that runs is refused, not closed for the download.
  EXPECT_EQ(link.calls, std::vector<std::string>{"Start"});
}

TEST_F(FpgaTest, RefusesWithoutAnImageAndTellsWhatStoppedIt) {
  // Every card would take an empty image as its program.
  for (const std::vector<std::string>& checked : {std::vector<std::string>{}, {"Scan9MN.rbf"}})
    EXPECT_FALSE(SendFpgaImages(ctx, folder_, 0, checked, 0));
  EXPECT_TRUE(link.calls.empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNoFpgaImage, kNoFpgaImage}));

  prompter_.Clear();
  link.refuse = StartRefusal::PortNotOpened;
  link.refusalDetail = "COM3: 设备或资源忙";
  EXPECT_FALSE(SendFpgaImages(ctx, folder_, 0, {"Scan1MN.rbf"}, 0));
  EXPECT_EQ(Messages(), std::vector<std::string>{"无法打开串口 COM3: 设备或资源忙"});

  // An image that is there but cannot be read is an error, not a skip.
  std::filesystem::remove(Dir() / "fpga" / "Scan1MN.rbf");
  std::filesystem::create_directory(Dir() / "fpga" / "Scan1MN.rbf");
  EXPECT_THROW(SendFpgaImages(ctx, folder_, 0, {"Scan1MN.rbf"}, 0), IoError);
}

TEST_F(FpgaTest, TheButtonShowsOnlyWithShowFpga1) {
  EXPECT_FALSE(FpgaButtonShown(folder_));
  for (const auto& [text, shown] :
       std::vector<std::pair<std::string, bool>>{{"[Main]\r\nShowFPGA=1\r\n", true},
                                                 {"[main]\r\nshowfpga=1\r\n", true},
                                                 {"[Main]\r\nShowFPGA=0\r\n", false},
                                                 {"[Main]\r\nShowFPGA=yes\r\n", false}}) {
    WriteFile("Config.ini", text);
    EXPECT_EQ(FpgaButtonShown(folder_), shown) << text;
  }
}

}  // namespace
