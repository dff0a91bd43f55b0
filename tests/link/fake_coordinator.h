#pragma once
// A link coordinator that records what the senders ask of it and answers
// Start() as scripted, so senders are tested without ports or sockets.
#include <string>
#include <vector>

#include "link/transfer.h"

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
  bool NetLinkReaches(const TScreenRecord& screen) const override { return screen.IPAddress() == connectedIp; }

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
