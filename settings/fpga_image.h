#pragma once
// The FPGA program download: the images "FPGA/Scan<K>MN.rbf" of the program
// folder, joined into one frame that goes to every card on the current
// screen's serial line through the model-0 send window at 57600 baud.
#include <string>
#include <vector>

#include "link/area_senders.h"
#include "platform/bytes.h"

class WorkFolder;

inline constexpr int kFpgaImageCount = 32;
inline constexpr int kFpgaWritePositionMax = 7;
inline constexpr int kFpgaBaudRate = 57600;
inline constexpr std::int32_t kFpgaExtra = 0xBB;
inline constexpr char kFpgaCaption[] = "下载FPGA程序";
inline constexpr char kFpgaTitle[] = "提示";
inline constexpr char kNoFpgaImage[] = "请选择要下载的FPGA程序！";

// "Scan<k>MN.rbf" and its name in the program folder ("FPGA/Scan<k>MN.rbf").
std::string FpgaImageName(int k);
std::string FpgaImagePath(const std::string& imageName);

// ListFpgaFiles: the image names that exist, K = 1 to 32 in that order.
std::vector<std::string> ListFpgaImages(const WorkFolder& folder);

// The write position when at most one image goes, else the image count + 16.
int FpgaSlot(int imageCount, int writePosition);

struct FpgaDownload {
  int imageCount = 0;  // the checked images that still exist
  Bytes frame;         // [0x55, slot, images..., 0xAA]
};
// The checked images (names as listed) that still exist, read whole in list
// order; one that disappeared since the listing is skipped and not counted.
// An image that exists and cannot be read throws IoError.
FpgaDownload BuildFpgaDownload(const WorkFolder& folder, const std::vector<std::string>& checked,
                               int writePosition);

// Btn_SendFPGAClick: builds the download and sends it through the line of
// screen `screenIndex` (its port; its model, link and baud rate are not
// looked at). Without an image to send the user is told and nothing goes
// out; a transfer that runs is not closed for this one but refused and
// told. True when the transfer started.
bool SendFpgaImages(SendContext& ctx, const WorkFolder& folder, int screenIndex,
                    const std::vector<std::string>& checked, int writePosition);

// The FPGA tool button is for those who service the cards: it shows only
// when Config.ini's section "Main" has "ShowFPGA=1".
bool FpgaButtonShown(const WorkFolder& folder);
