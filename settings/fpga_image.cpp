#include "settings/fpga_image.h"

#include "editor/screen_document.h"
#include "editor/work_files.h"
#include "link/command_frame.h"
#include "platform/ini_file.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

using namespace SendSteps;

std::string FpgaImageName(int k) {
  return WorkFiles::Numbered("Scan", k, "MN.rbf");
}

std::string FpgaImagePath(const std::string& imageName) {
  return std::string(WorkFiles::kFpgaFolder) + "/" + imageName;
}

std::vector<std::string> ListFpgaImages(const WorkFolder& folder) {
  std::vector<std::string> names;
  for (int k = 1; k <= kFpgaImageCount; ++k) {
    std::string name = FpgaImageName(k);
    if (folder.Exists(FpgaImagePath(name))) names.push_back(std::move(name));
  }
  return names;
}

int FpgaSlot(int imageCount, int writePosition) {
  return imageCount <= 1 ? writePosition : imageCount + 16;
}

FpgaDownload BuildFpgaDownload(const WorkFolder& folder, const std::vector<std::string>& checked,
                               int writePosition) {
  FpgaDownload d;
  Bytes images;
  for (const std::string& name : checked) {
    const auto image = folder.ReadIfExists(FpgaImagePath(name));
    if (!image) continue;
    ++d.imageCount;
    images.insert(images.end(), image->begin(), image->end());
  }
  d.frame = FpgaFrame(FpgaSlot(d.imageCount, writePosition), images);
  return d;
}

bool SendFpgaImages(SendContext& ctx, const WorkFolder& folder, int screenIndex,
                    const std::vector<std::string>& checked, int writePosition) {
  FpgaDownload d = BuildFpgaDownload(folder, checked, writePosition);
  // Every card of the line would take an empty image as its program.
  if (d.imageCount == 0) {
    ctx.prompter->Warn(kFpgaTitle, kNoFpgaImage);
    return false;
  }
  const TScreenRecord& rec = ctx.doc->Screen(screenIndex);
  TransferRequest request;
  request.screenIndex = screenIndex;
  request.screen = rec;
  request.frame = std::move(d.frame);
  request.caption = kFpgaCaption;
  SerialParams serial;
  serial.window = SendWindowClass::SendComm;
  serial.comPort = rec.ComPort();
  serial.baudRate = kFpgaBaudRate;
  serial.address = BroadcastAddress;
  serial.extra = kFpgaExtra;
  request.params = std::move(serial);
  // A transfer that runs is not closed for the download: it is refused and
  // the user told to try again.
  return StartTransfer(ctx, std::move(request), /*beginTransferAlready=*/true);
}

bool FpgaButtonShown(const WorkFolder& folder) {
  try {
    return IniFile::Load(folder, WorkFiles::kConfigIni).ReadInteger("Main", "ShowFPGA", 0) == 1;
  } catch (const IoError&) {
    // An unreadable Config.ini gives the defaults, as it does for the delay:
    // the service button stays hidden.
    return false;
  }
}
