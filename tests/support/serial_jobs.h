#pragma once
// The serial job the serial tests start from, as a send window gets it for
// the main area of screen `address` ("门口", 256 × 128). Each test sets what
// its case differs in. Header-only: the serial types live in link_core, which
// only the tests that include this link.
#include <cstdint>
#include <utility>

#include "link/serial_protocol.h"
#include "platform/gbk.h"

inline SerialJob TestSerialJob(SendWindowClass kind, Bytes frame, std::int32_t extra = 0,
                               std::int32_t address = 3) {
  SerialJob job;
  job.window = kind;
  job.address = address;
  job.screenIndex = address - 1;
  job.extra = extra;
  job.frame = std::move(frame);
  job.caption = "发送主区域数据";
  job.screen = SerialScreenFacts{Utf8ToGbk("门口"), 256, 128, 1, 0x21};
  return job;
}
