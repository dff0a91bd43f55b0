#pragma once
// A link coordinator that records what the senders ask of it and answers
// Start() as scripted, so senders are tested without ports or sockets.
#include <algorithm>
#include <string>
#include <vector>

#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "link/area_senders.h"
#include "link/transfer.h"
#include "platform/gbk.h"
#include "support/temp_program_folder.h"

class FakeCoordinator final : public TransferCoordinator {
 public:
  bool IsTransferRunning() const override { return running; }
  void BeginTransfer() override { calls.push_back("BeginTransfer"); }
  StartOutcome Start(TransferRequest request) override {
    calls.push_back("Start");
    requests.push_back(std::move(request));
    StartOutcome out;
    out.refusal = refuse;
    out.detail = refusalDetail;
    if (out.Started()) {
      out.id = ++lastId;
      running = runAfterStart;
    }
    return out;
  }
  bool NetLinkReaches(const TScreenRecord& screen) const override {
    return screen.IPAddress() == connectedIp;
  }

  const TransferRequest& Last() const { return requests.back(); }

  // Script.
  StartRefusal refuse = StartRefusal::None;
  std::string refusalDetail;
  bool running = false;
  bool runAfterStart = false;  // a started transfer keeps the link busy
  std::string connectedIp;

  // Record.
  std::vector<std::string> calls;
  std::vector<TransferRequest> requests;
  TransferId lastId = 0;
};

// A program folder with a screen table and SysSetup, a scripted prompter, the
// fake link and a send context wired to them.

class SenderTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    doc.LastScreenIndex = 3;
    for (int i = 0; i <= doc.LastScreenIndex; ++i) {
      TScreenRecord& r = doc.ScreenTable[static_cast<std::size_t>(i)];
      r.SetName(Utf8ToGbk("屏" + std::to_string(i + 1)));
      r.SetModel(2);
      r.SetComPort(3);
      r.SetBaudRate(28800);
      r.SetWidth(256);
      r.SetHeight(128);
      r.SetMainWidth(256);
      r.SetMainHeight(128);
      r.SetColourMode(1);
      r.SetLayoutCode(0);
      r.SetIPAddress("127.0.0.1");
    }
    SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
    ctx.doc = &doc;
    ctx.folder = &folder_;
    ctx.prompter = &prompter_;
    ctx.link = &link;
    ctx.flags = &flags;
    ctx.showStatus = [this](const std::string& s) { status.push_back(s); };
    ctx.confirmSaveImageEdits = [this] { ++confirmed; };
    ctx.updateTimeTemperaturePreview = [this] { ++previewed; };
    ctx.now = [] { return FrameDateTime::Of(2007, 3, 5, 8, 9, 10); };
  }

  TScreenRecord& Rec(int index) { return doc.ScreenTable[static_cast<std::size_t>(index)]; }
  // The record of `index` as SysSetup holds it.
  TScreenRecord Stored(int index) const {
    const Bytes all = ReadFile(kSysSetupName);
    TScreenRecord r;
    std::copy_n(all.begin() + 4 + 388 * index, 388, r.bytes.begin());
    return r;
  }
  void Configure(int index, int model, std::uint8_t comm) {
    Rec(index).SetModel(static_cast<std::uint8_t>(model));
    Rec(index).SetCommType(comm);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& s : prompter_.Messages()) m.push_back(s.text);
    return m;
  }

  ScreenDocument doc;
  FakeCoordinator link;
  AreaChangeFlags flags;
  SendContext ctx;
  std::vector<std::string> status;
  int confirmed = 0, previewed = 0;
};
