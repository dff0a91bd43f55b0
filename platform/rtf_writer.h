#pragma once
// Writes a document of formatted runs as rich text, the form the writing pad
// saves and the main-area conversion reads (platform/rtf_reader.h). What the
// reader reports for the result is the document that was written: faces
// with their charsets, sizes, colours, bold, italic, underline, strike-out,
// alignment and line spacing. Every paragraph ends with a paragraph mark, as
// a rich-text box writes them, so the reader reports one empty paragraph
// after the last (the page layout does not count it).
//
// Line spacing is written in the reader's own terms; a multiple of exactly
// one, one and a half or two lines (rule 5 with 20, 30 or 40) reads back as
// rule 0, 1 or 2, which is the same spacing.
#include <string>

#include "platform/rtf_reader.h"

// Run text is GBK. Non-ASCII characters are written as \uN with a '?'
// fallback, so a run keeps its text whatever its font's charset. In the
// Symbol font, whose codes read as the signs it draws, a sign it draws is
// written as its code, and where the text shows a stand-in for a character
// (RtfRun::held) that character is written.
std::string WriteRtf(const RtfDocument& doc);
