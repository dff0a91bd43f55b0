#pragma once
// Command frames and page files as the sender and protocol tests build them:
// only the bytes a test reads are set, the rest is filler.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/bytes.h"

// A frame of `length` bytes: `head` over its start, `fill` after it and the
// end byte 0xAA last (which wins over a head as long as the frame).
Bytes TestFrame(std::size_t length, std::initializer_list<std::uint8_t> head, std::uint8_t fill = 0x5A);

// A main-area page file of screen `n` with the code byte `code` and `pages`
// pages of 8 bytes; the page bytes include 0xAA and 0x55.
Bytes PageFile(int n, std::uint8_t code, int pages);
