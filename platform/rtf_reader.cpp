#include "platform/rtf_reader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "platform/gbk.h"

bool RtfParagraph::Empty() const {
  return std::all_of(runs.begin(), runs.end(), [](const RtfRun& r) { return r.text.empty(); });
}

int CodePageOfCharset(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 2: return 1252;  // symbol fonts: keep the bytes' Western meaning
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 437;
    default: return 0;  // DEFAULT_CHARSET and unknown: the document's code page
  }
}

namespace {

std::string Utf8Of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Converters from the code pages a document uses to UTF-8, each opened once
// for the whole document (a document can switch fonts at every letter).
class CodePageConverters {
 public:
  // Bytes of a single-byte or Asian code page to UTF-8; what iconv cannot
  // read becomes '?', as the box showed it.
  std::string ToUtf8(std::string_view bytes, int codePage) {
    TextConverter* cv = For(codePage);
    std::string out;
    if (!cv) {
      for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char>(c) : '?';
      return out;
    }
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    while (!cv->Convert(in, inLeft, out)) {
      out += '?';
      ++in;
      --inLeft;
    }
    return out;
  }

 private:
  TextConverter* For(int codePage) {
    auto it = open_.find(codePage);
    if (it != open_.end()) return it->second.get();
    std::unique_ptr<TextConverter> cv;
    try {
      cv = std::make_unique<TextConverter>("UTF-8", CodePageName(codePage).c_str());
    } catch (const std::runtime_error&) {
      // A code page iconv does not know: its ASCII part is still read.
    }
    return open_.emplace(codePage, std::move(cv)).first->second.get();
  }

  std::map<int, std::unique_ptr<TextConverter>> open_;
};

// The bytes of the source, taken from the stream in chunks: only the part
// being parsed is held.
class Input {
 public:
  explicit Input(RichTextReader::ReadFn read) : read_(std::move(read)) {}

  // The byte `ahead` places on, -1 past the end.
  int Peek(std::size_t ahead = 0) {
    while (pos_ + ahead >= buf_.size())
      if (!More()) return -1;
    return static_cast<unsigned char>(buf_[pos_ + ahead]);
  }
  // Steps over a byte that Peek has seen.
  void Skip() { ++pos_; }
  // Steps over up to n bytes without holding them.
  void Discard(std::uint64_t n) {
    while (n > 0) {
      if (pos_ >= buf_.size() && !More()) return;
      const std::uint64_t take = std::min<std::uint64_t>(n, buf_.size() - pos_);
      pos_ += static_cast<std::size_t>(take);
      n -= take;
    }
  }
  std::uint64_t Consumed() const { return base_ + pos_; }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  bool More() {
    if (eof_) return false;
    if (pos_ >= kChunk) {
      buf_.erase(0, pos_);
      base_ += pos_;
      pos_ = 0;
    }
    // Read into a buffer of its own and append what came: growing buf_ by a
    // whole chunk before each read would clear 64 KB for every short read,
    // which a stream that hands out a few bytes at a time makes quadratic.
    if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::size_t n = std::min(read_(chunk_.get(), kChunk), kChunk);
    buf_.append(chunk_.get(), n);
    eof_ = n == 0;
    return n > 0;
  }

  RichTextReader::ReadFn read_;
  std::unique_ptr<char[]> chunk_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;
  bool eof_ = false;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Fonts whose signs are pictures at the places of Western letters.
bool IsSymbolFace(std::string_view face) {
  for (const char* name : {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "Webdings"})
    if (EqualsNoCase(face, name)) return true;
  return false;
}

// What the Symbol font draws at each code from 0x20 on; 0 where it draws
// nothing. Its letters are Greek and its signs those of mathematics, so a
// byte is never the Western letter it is typed with.
constexpr std::array<char16_t, 0xE0> kSymbolSigns = {
    // 0x20
    u' ', u'!', u'∀', u'#', u'∃', u'%', u'&', u'∋', u'(', u')', u'∗', u'+', u',', u'−', u'.', u'/',
    // 0x30
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    // 0x40
    u'≅', u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι', u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο',
    // 0x50
    u'Π', u'Θ', u'Ρ', u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ', u'[', u'∴', u']', u'⊥', u'_',
    // 0x60
    u'‾', u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι', u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο',
    // 0x70
    u'π', u'θ', u'ρ', u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ', u'{', u'|', u'}', u'∼', 0,
    // 0x80, 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    u'€', u'ϒ', u'′', u'≤', u'⁄', u'∞', u'ƒ', u'♣', u'♦', u'♥', u'♠', u'↔', u'←', u'↑', u'→', u'↓',
    // 0xB0
    u'°', u'±', u'″', u'≥', u'×', u'∝', u'∂', u'•', u'÷', u'≠', u'≡', u'≈', u'…', u'⏐', u'⎯', u'↵',
    // 0xC0
    u'ℵ', u'ℑ', u'ℜ', u'℘', u'⊗', u'⊕', u'∅', u'∩', u'∪', u'⊃', u'⊇', u'⊄', u'⊂', u'⊆', u'∈', u'∉',
    // 0xD0
    u'∠', u'∇', u'®', u'©', u'™', u'∏', u'√', u'⋅', u'¬', u'∧', u'∨', u'⇔', u'⇐', u'⇑', u'⇒', u'⇓',
    // 0xE0
    u'◊', u'〈', u'®', u'©', u'™', u'∑', u'⎛', u'⎜', u'⎝', u'⎡', u'⎢', u'⎣', u'⎧', u'⎨', u'⎩', u'⎪',
    // 0xF0
    0, u'〉', u'∫', u'⌠', u'⎮', u'⌡', u'⎞', u'⎟', u'⎠', u'⎤', u'⎥', u'⎦', u'⎫', u'⎬', u'⎭', 0};

static_assert(kSymbolSigns[0xB7 - 0x20] == u'•' && kSymbolSigns[0xFE - 0x20] == u'⎭');

// The character the Symbol font draws at a code; a code where it draws
// nothing is the private-use character Word gives it.
char32_t SymbolSign(unsigned char c) {
  if (c < 0x20) return c;
  const char16_t sign = kSymbolSigns[c - 0x20];
  return sign ? sign : 0xF000 + c;
}

// The bullets lists draw from Wingdings, as signs GBK holds (UTF-8);
// nullptr for any other sign.
const char* WingdingsBullet(std::string_view face, unsigned char c) {
  if (EqualsNoCase(face, "Wingdings")) {
    switch (c) {
      case 0x6C: return "●";
      case 0x6D:
      case 0xA1:
      case 0xA2:
      case 0xA3: return "○";
      case 0x6E:
      case 0xA0:
      case 0xA7: return "■";
      case 0x6F:
      case 0x70:
      case 0x71:
      case 0x72:
      case 0xA8: return "□";
      case 0x73:
      case 0x74:
      case 0x75:
      case 0x76:
      case 0x77: return "◆";
      case 0x9E:
      case 0x9F: return "·";
      case 0xA4:
      case 0xA5: return "◎";
      case 0xD8:
      case 0xE0:
      case 0xE8:
      case 0xF0: return "→";
      case 0xFB: return "×";
      case 0xFC:
      case 0xFE: return "√";
      default: return nullptr;
    }
  }
  return nullptr;
}

// Bullets of Unicode that GBK lacks, as the nearest sign it holds.
std::uint32_t BulletGbkHolds(std::uint32_t cp) {
  switch (cp) {
    case 0x2022:                 // •
    case 0x2023:                 // ‣
    case 0x2024:                 // ․
    case 0x2027:                 // ‧
    case 0x2219:                 // ∙
    case 0x2981:                 // ⦁
    case 0x30FB: return 0x00B7;  // ・
    case 0x2043: return '-';     // ⁃
    case 0x25C9:                 // ◉
    case 0x29BF: return 0x25CE;  // ⦿
    case 0x26AB:                 // ⚫
    case 0x2B24: return 0x25CF;  // ⬤
    case 0x25E6:                 // ◦
    case 0x2218:                 // ∘
    case 0x26AA:                 // ⚪
    case 0x274D:                 // ❍
    case 0x29BE: return 0x25CB;  // ⦾
    case 0x25AA:                 // ▪
    case 0x25FC:                 // ◼
    case 0x25FE:                 // ◾
    case 0x25D8:                 // ◘
    case 0x2B1B: return 0x25A0;  // ⬛
    case 0x25AB:                 // ▫
    case 0x25FB:                 // ◻
    case 0x25FD:                 // ◽
    case 0x2B1C:                 // ⬜
    case 0x274F:                 // ❏
    case 0x2750:                 // ❐
    case 0x2751:                 // ❑
    case 0x2752:                 // ❒
    case 0x2610: return 0x25A1;  // ☐
    case 0x2756:                 // ❖
    case 0x2666:                 // ♦
    case 0x29EB: return 0x25C6;  // ⧫
    case 0x25CA: return 0x25C7;  // ◊
    case 0x2713:                 // ✓
    case 0x2714: return 0x221A;  // ✔
    case 0x2717:                 // ✗
    case 0x2718: return 0x00D7;  // ✘
    case 0x25B6:                 // ▶
    case 0x25B8:                 // ▸
    case 0x25B9:                 // ▹
    case 0x25BA:                 // ►
    case 0x25BB:                 // ▻
    case 0x2794:                 // ➔
    case 0x27A2:                 // ➢
    case 0x27A4: return 0x2192;  // ➤
    default: return cp;
  }
}

// A sign of the Symbol font as the text shows it: the bullets as bullets
// GBK holds, the arrow lists use as the arrow it holds, and the maths forms
// of the keys it is typed with (*, -, ~), which GBK lacks, as those keys.
std::uint32_t SymbolSignGbkHolds(std::uint32_t sign) {
  switch (sign) {
    case 0x21D2: return 0x2192;  // ⇒
    case 0x2212: return '-';
    case 0x2217: return '*';
    case 0x223C: return '~';
    default: return BulletGbkHolds(sign);
  }
}

// Spaces and invisible marks GBK lacks, as what they show (UTF-8): a blank,
// a hyphen, or nothing; never "?". Any other character as it is.
std::string ShownForm(std::uint32_t cp) {
  if (cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F) return " ";
  if (cp == 0x2011) return "-";
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF)
    return {};
  return Utf8Of(cp);
}

// The same for text of a single-byte code page, which holds only the
// no-break space and the optional hyphen of those.
std::string ShownForms(std::string utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\xC2' && i + 1 < utf8.size() && (utf8[i + 1] == '\xA0' || utf8[i + 1] == '\xAD')) {
      if (utf8[i + 1] == '\xA0') out += ' ';
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

// GBK bytes as they came from \'hh pairs and literal trail bytes: a lead byte
// without a valid trail byte becomes '?', so a run never ends inside a
// character.
std::string CleanGbk(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c <= 0x80) {  // 0x80 is the euro sign
      out += static_cast<char>(c);
    } else if (IsGbkLeadByte(c) && i + 1 < bytes.size()) {
      const auto t = static_cast<unsigned char>(bytes[i + 1]);
      if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
        out += static_cast<char>(c);
        out += static_cast<char>(t);
        ++i;
      } else {
        out += '?';
      }
    } else {
      out += '?';
    }
  }
  return out;
}

// One character as the text shows it (UTF-8, or nothing), the character
// the document holds (0: a byte that is none), and whether what is shown
// only stands in for it.
struct Sign {
  std::uint32_t held = 0;
  std::string shown;
  bool standIn = false;
};

// Appends text to the last run when that has the format, else as a new run.
// `held` places are bytes of the text that `gbk` starts at byte `from` of.
void MergeRun(std::vector<RtfRun>& runs, const RtfCharFormat& format, std::string_view gbk,
              std::span<const RtfHeldChar> held, std::size_t from) {
  if (runs.empty() || !(runs.back().format == format)) runs.push_back(RtfRun{format, {}});
  RtfRun& run = runs.back();
  // Grown once for the text appended, and by doubling over many texts.
  if (const std::size_t need = run.held.size() + held.size(); need > run.held.capacity())
    run.held.reserve(std::max(need, 2 * run.held.capacity()));
  for (const RtfHeldChar& h : held) run.held.push_back({h.at - from + run.text.size(), h.ch});
  run.text += gbk;
}

// FieldInstruction: the instruction of a field in the body, read for its
// SYMBOL character.
enum class Dest { Text, FontTable, ColourTable, Skip, FieldInstruction };

// What a SYMBOL field inserts, from its instruction:
//   SYMBOL <code> [\f "<font>"] [\s <points>] [\a | \u | \j] [\h]
// the code in decimal or, after 0x, in hexadecimal; by default a byte of the
// font's code page, with \u a Unicode character, with \j a Shift-JIS one.
struct SymbolField {
  enum class Code { Ansi, Unicode, ShiftJis };
  std::uint32_t code = 0;
  Code kind = Code::Ansi;
  std::string font;    // UTF-8; empty: the font of the field
  int halfPoints = 0;  // 0: the size of the field
};

std::optional<SymbolField> ParseSymbolField(std::string_view instruction) {
  struct Token {
    std::string_view text;
    bool quoted;
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < instruction.size();) {
    const char c = instruction[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '"') {
      const std::size_t end = std::min(instruction.find('"', i + 1), instruction.size());
      tokens.push_back({instruction.substr(i + 1, end - i - 1), true});
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < instruction.size() &&
             std::string_view(" \t\r\n\"").find(instruction[end]) == std::string_view::npos)
        ++end;
      tokens.push_back({instruction.substr(i, end - i), false});
      i = end;
    }
  }
  if (tokens.size() < 2 || tokens[0].quoted || !EqualsNoCase(tokens[0].text, "SYMBOL")) return std::nullopt;
  SymbolField field;
  std::string_view number = tokens[1].text;
  int base = 10;
  if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
    number.remove_prefix(2);
    base = 16;
  }
  // At most the digits of U+10FFFF.
  if (number.empty() || number.size() > (base == 16 ? 6u : 7u)) return std::nullopt;
  for (const char d : number) {
    const auto u = static_cast<unsigned char>(d);
    const int v = std::isdigit(u)                  ? d - '0'
                  : base == 16 && std::isxdigit(u) ? std::tolower(u) - 'a' + 10
                                                   : -1;
    if (v < 0) return std::nullopt;
    field.code = field.code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);
  }
  // A control character inserts no sign.
  if (field.code < 0x20 || field.code > 0x10FFFF) return std::nullopt;
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i].text;
    if (tokens[i].quoted || t.size() < 2 || t[0] != '\\') continue;
    const char name = static_cast<char>(std::tolower(static_cast<unsigned char>(t[1])));
    // \f and \s take the next word, or what is written right after them.
    std::string_view arg = t.substr(2);
    if ((name == 'f' || name == 's') && arg.empty() && i + 1 < tokens.size() &&
        (tokens[i + 1].quoted || tokens[i + 1].text.front() != '\\'))
      arg = tokens[++i].text;
    if (name == 'f') {
      field.font = std::string(arg);
    } else if (name == 's') {
      // Points, perhaps with a half.
      int half = 0;
      std::size_t k = 0;
      while (k < arg.size() && std::isdigit(static_cast<unsigned char>(arg[k])) && half <= kMaxHalfPoints)
        half = half * 10 + (arg[k++] - '0');
      half *= 2;
      if (k + 1 < arg.size() && arg[k] == '.' && arg[k + 1] >= '5' && arg[k + 1] <= '9') ++half;
      if (half > 0) field.halfPoints = std::min(half, kMaxHalfPoints);
    } else if (name == 'u') {
      field.kind = SymbolField::Code::Unicode;
    } else if (name == 'j') {
      field.kind = SymbolField::Code::ShiftJis;
    } else if (name == 'a') {
      field.kind = SymbolField::Code::Ansi;
    }
  }
  return field;
}

struct FontEntry {
  std::string name;  // UTF-8
  int charset = -1;
};

// What a paragraph's list label is collected into: the label of today's
// lists, or the older one written beside it for readers without them.
enum Label { kNoLabel = -1, kListText = 0, kParaNumText = 1 };

struct State {
  Dest dest = Dest::Text;
  RtfCharFormat format;
  int font = -1;  // index into the font table, -1 = none chosen yet
  // The charset of the chosen font, -1 while no font of the table is chosen
  // (such text is in the document's code page).
  int charset = -1;
  Label label = kNoLabel;
  int uc = 1;
  bool hidden = false;
  // Paragraph properties.
  RtfAlign align = RtfAlign::Left;
  int sl = 0;
  int slMult = 0;
  // Font-table parsing.
  int fontIndex = -1;
  // Associated properties of double-byte text (\dbch then \af, \afs, \ab,
  // \ai), as office suites write them for Chinese text: they apply to
  // double-byte characters only. 0 / -1: none set.
  bool dbch = false;
  int dbHalfPoints = 0;
  int dbFont = -1;
  int dbBold = -1, dbItalic = -1;
  // Inside the properties of a nested row in the body: skipped, except for
  // the \nestrow that Word writes there as the row's end.
  bool nestRowProps = false;
  // In a SYMBOL field whose instruction gave its character: the field's
  // result, which may be missing or in another font, is not read.
  bool symbolField = false;
};

// Groups whose text is not part of the body. \nonesttables is the flat copy
// of nested tables written for readers without them: the nested cells
// themselves are read.
const std::set<std::string, std::less<>>& SkippedDestinations() {
  static const std::set<std::string, std::less<>> names = {"stylesheet",
                                                           "info",
                                                           "pict",
                                                           "object",
                                                           "header",
                                                           "headerl",
                                                           "headerr",
                                                           "headerf",
                                                           "footer",
                                                           "footerl",
                                                           "footerr",
                                                           "footerf",
                                                           "footnote",
                                                           "annotation",
                                                           "fldinst",
                                                           "themedata",
                                                           "colorschememapping",
                                                           "latentstyles",
                                                           "datastore",
                                                           "xmlnstbl",
                                                           "listtable",
                                                           "listoverridetable",
                                                           "rsidtbl",
                                                           "generator",
                                                           "pgdsctbl",
                                                           "revtbl",
                                                           "filetbl",
                                                           "shpinst",
                                                           "shprslt",
                                                           "nonshppict",
                                                           "xe",
                                                           "tc",
                                                           "bkmkstart",
                                                           "bkmkend",
                                                           "private",
                                                           "userprops",
                                                           "template",
                                                           "docvar",
                                                           "atnid",
                                                           "atnauthor",
                                                           "ftnsep",
                                                           "ftnsepc",
                                                           "ftncn",
                                                           "aftnsep",
                                                           "aftnsepc",
                                                           "aftncn",
                                                           "pn",
                                                           "nonesttables",
                                                           "do",
                                                           "mmathPr",
                                                           "operator",
                                                           "author",
                                                           "title",
                                                           "subject",
                                                           "keywords",
                                                           "comment",
                                                           "doccomm",
                                                           "company",
                                                           "category",
                                                           "manager",
                                                           "hlinkbase",
                                                           "picprop",
                                                           "blipuid",
                                                           "wgrffmtfilter",
                                                           "passwordhash",
                                                           "protusertbl",
                                                           "txe"};
  return names;
}

class Parser {
 public:
  explicit Parser(Input& input) : in_(input) {}

  bool Next(RtfParagraph& out) {
    while (ready_.empty() && !finished_) Step();
    if (ready_.empty()) return false;
    out = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

 private:
  void Step() {
    const int c = in_.Peek();
    if (c < 0) {
      Flush();
      FinishParagraph();
      finished_ = true;
      return;
    }
    in_.Skip();
    if (c == '{') {
      Flush();
      stack_.push_back(st_);
      skipCount_ = 0;
    } else if (c == '}') {
      EndGroup();
    } else if (c == '\\') {
      ControlWord();
    } else if (c != '\r' && c != '\n') {
      Literal(static_cast<unsigned char>(c));
    }
  }

  int DocumentCodePage() const { return ansiCodePage_ ? ansiCodePage_ : 936; }

  int CurrentCodePage() const {
    const int cp = st_.charset >= 0 ? CodePageOfCharset(st_.charset) : 0;
    return cp ? cp : DocumentCodePage();
  }

  void EndGroup() {
    Flush();
    // A font's name ends with its group, whatever groups it was written in.
    if (st_.dest == Dest::FontTable && st_.fontIndex >= 0 && stack_.size() == fontGroupDepth_) CommitFont();
    if (stack_.empty()) return;  // a stray '}' closes nothing
    const bool leavingFontGroup = st_.dest == Dest::FontTable;
    const bool endsInstruction = st_.dest == Dest::FieldInstruction && stack_.size() == instructionDepth_;
    st_ = stack_.back();
    stack_.pop_back();
    if (leavingFontGroup && st_.dest != Dest::FontTable) {
      ClearFontName();
      // Text before any \f is in the default font, which is known only now.
      if (st_.font < 0 && defaultFont_ >= 0) ApplyFont(defaultFont_);
    }
    skipCount_ = 0;
    if (endsInstruction) InstructionEnds();
    // The document's group is closed: what follows (WordPad writes a NUL)
    // is not part of it. It is stepped over unread, so the file counts as
    // taken whole.
    if (stack_.empty()) {
      FinishParagraph();
      finished_ = true;
      in_.Discard(UINT64_MAX);
    }
  }

  // Bytes of a font's name so far, in its charset's code page, joined to
  // the name read before them.
  void FlushFontName() {
    if (fontNameBytes_.empty()) return;
    int cp = DocumentCodePage();
    if (auto it = fonts_.find(st_.fontIndex); it != fonts_.end() && it->second.charset >= 0)
      cp = CodePageOfCharset(it->second.charset) ? CodePageOfCharset(it->second.charset) : cp;
    fontName_ += cp == 936 ? GbkToUtf8(fontNameBytes_) : converters_.ToUtf8(fontNameBytes_, cp);
    fontNameBytes_.clear();
  }

  void ClearFontName() {
    fontName_.clear();
    fontNameBytes_.clear();
  }

  void CommitFont() {
    FlushFontName();
    if (fontName_.empty()) return;
    std::string name = fontName_;
    while (!name.empty() && (name.back() == ' ' || name.back() == ';')) name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    fonts_[st_.fontIndex].name = name;
    ClearFontName();
  }

  void Literal(unsigned char c) {
    if (c == '\t') {
      Text('\t');
      return;
    }
    switch (st_.dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
        if (c == ';' && skipCount_ == 0) {
          if (st_.fontIndex >= 0) CommitFont();
        } else {
          Byte(c);
        }
        return;
      case Dest::ColourTable:
        if (c == ';') {
          colours_.push_back(colourSet_ ? pendingColour_ : RtfColour{});
          pendingColour_ = RtfColour{};
          colourSet_ = false;
        }
        return;
      case Dest::Text:
      case Dest::FieldInstruction: Byte(c); return;
    }
  }

  void Text(char c) { Byte(static_cast<unsigned char>(c)); }

  // One byte of text in the current font's code page.
  void Byte(unsigned char c) {
    if (st_.dest != Dest::Text) {
      NameByte(c);
      return;
    }
    if (skipCount_ > 0) {
      --skipCount_;
      return;
    }
    if (st_.hidden) return;
    if (c == '\r' || c == '\n') {
      Flush();
      BreakCharacter(c);
      return;
    }
    if (st_.charset == 2) {
      Flush();
      AppendSign(SymbolCharacter(c));
      return;
    }
    if (pending_.empty()) pendingCodePage_ = CurrentCodePage();
    pending_ += static_cast<char>(c);
  }

  // A byte of a font's name or of a field's instruction.
  void NameByte(unsigned char c) {
    if (st_.dest != Dest::FontTable && st_.dest != Dest::FieldInstruction) return;
    if (skipCount_ > 0) {
      --skipCount_;
      return;
    }
    if (st_.dest == Dest::FontTable) {
      if (st_.fontIndex >= 0) fontNameBytes_ += static_cast<char>(c);
      return;
    }
    if (instruction_.size() + instructionBytes_.size() >= kMaxInstruction) return;
    // The field's character takes the format of its instruction's text.
    if (!fieldFormatSet_ && c != ' ') {
      fieldFormat_ = st_.format;
      fieldCharset_ = st_.charset;
      fieldFormatSet_ = true;
    }
    instructionBytes_ += static_cast<char>(c);
  }

  // A CR or LF written as a character ends the paragraph as \par does; the
  // LF of a CR LF pair ends nothing more.
  void BreakCharacter(std::uint32_t c) {
    if (st_.label != kNoLabel) return;
    if (c == '\n' && afterCr_) {
      afterCr_ = false;
      return;
    }
    FinishParagraph();
    afterCr_ = c == '\r';
  }

  // A character of a symbol font: in Symbol the sign the font draws; in the
  // others the bullets lists use as bullets GBK holds. In a list label any
  // other sign of such a font is a bullet too; elsewhere a sign of the others
  // keeps its Western meaning.
  Sign SymbolCharacter(unsigned char c) {
    const std::string_view face = st_.charset == 2 ? std::string_view(st_.format.face) : "Symbol";
    const bool label = st_.label != kNoLabel;
    if (DrawsSymbolSigns(face)) {
      const std::uint32_t sign = SymbolSign(c);
      const std::uint32_t shown = SymbolSignGbkHolds(sign);
      std::string utf8 = Utf8Of(shown);
      if (label && c > ' ' && !FitsGbk(utf8)) return {sign, "●", true};
      return {sign, std::move(utf8), shown != sign};
    }
    if (const char* bullet = WingdingsBullet(face, c)) return {0, bullet};
    if (label && c > ' ') return {0, "●"};
    return {0, converters_.ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1), 1252)};
  }

  void Unicode(std::uint32_t cp) {
    if (st_.dest == Dest::FontTable) {
      if (st_.fontIndex < 0) return;
      FlushFontName();
      fontName_ += Utf8Of(cp);
      return;
    }
    if (st_.dest == Dest::FieldInstruction) {
      FlushInstruction();
      if (instruction_.size() < kMaxInstruction) instruction_ += Utf8Of(cp);
      return;
    }
    if (st_.dest != Dest::Text || st_.hidden) return;
    Flush();
    if (cp == '\r' || cp == '\n') {
      BreakCharacter(cp);
      return;
    }
    // Word writes the signs of a symbol font as U+F020..U+F0FF.
    if (cp >= 0xF020 && cp <= 0xF0FF) {
      AppendSign(SymbolCharacter(static_cast<unsigned char>(cp - 0xF000)));
      return;
    }
    if (st_.charset == 2 && cp >= 0x20 && cp < 0x100) {
      AppendSign(SymbolCharacter(static_cast<unsigned char>(cp)));
      return;
    }
    const std::uint32_t shown = BulletGbkHolds(cp);
    AppendSign({cp, ShownForm(shown), shown != cp});
  }

  void Flush() {
    if (pending_.empty()) return;
    held_.clear();
    std::string gbk = pendingCodePage_ == 936
                          ? CleanGbk(pending_)
                          : Utf8ToGbk(ShownForms(converters_.ToUtf8(pending_, pendingCodePage_)),
                                      [this](std::size_t at, char32_t c) {
                                        held_.push_back({at, c});
                                      });
    pending_.clear();
    AppendGbk(gbk, held_);
  }

  // Appends a character as the text shows it, and beside it the character
  // the document holds where the text shows a stand-in or "?" for it.
  void AppendSign(const Sign& sign) {
    const std::string gbk = Utf8ToGbk(sign.shown);
    held_.clear();
    if (sign.held && !gbk.empty() && (sign.standIn || (gbk == "?" && sign.held != '?')))
      held_.push_back({0, sign.held});
    AppendGbk(gbk, held_);
  }

  // `held` places are bytes of `gbk`.
  void AppendGbk(const std::string& gbk, std::span<const RtfHeldChar> held) {
    if (gbk.empty()) return;
    if (st_.dbHalfPoints == 0 && st_.dbFont < 0 && st_.dbBold < 0 && st_.dbItalic < 0) {
      AppendRun(st_.format, gbk, held, 0);
      return;
    }
    RtfCharFormat db = st_.format;
    if (st_.dbHalfPoints > 0) db.halfPoints = st_.dbHalfPoints;
    if (st_.dbFont >= 0) FontInto(st_.dbFont, db);
    if (st_.dbBold >= 0) db.bold = st_.dbBold != 0;
    if (st_.dbItalic >= 0) db.italic = st_.dbItalic != 0;
    std::size_t i = 0;
    while (i < gbk.size()) {
      const bool wide = GbkCharBytes(gbk, i) == 2;
      std::size_t j = i;
      while (j < gbk.size() && (GbkCharBytes(gbk, j) == 2) == wide) j += wide ? 2 : 1;
      std::size_t h = 0;
      while (h < held.size() && held[h].at < j) ++h;
      AppendRun(wide ? db : st_.format, std::string_view(gbk).substr(i, j - i), held.first(h), i);
      held = held.subspan(h);
      i = j;
    }
  }

  // `held` places are bytes of the text that `gbk` starts at byte `from` of.
  void AppendRun(const RtfCharFormat& format, std::string_view gbk, std::span<const RtfHeldChar> held,
                 std::size_t from) {
    if (st_.label != kNoLabel) {
      // A label is short; a group that says more keeps the first piece.
      std::size_t& bytes = labelBytes_[st_.label];
      if (bytes + gbk.size() > RichTextReader::kPieceBytes) return;
      bytes += gbk.size();
      MergeRun(labels_[st_.label], format, gbk, held, from);
      return;
    }
    afterCr_ = false;
    PlaceLabel();
    MergeRun(para_.runs, format, gbk, held, from);
    paraBytes_ += gbk.size();
    // A very long paragraph goes out in pieces, so the text held stays
    // small however the file is written.
    if (paraBytes_ >= RichTextReader::kPieceBytes) EndPiece(true);
  }

  // The paragraph's list label goes before its text: that of \listtext, or
  // of \pntext where there is none.
  void PlaceLabel() {
    if (!labelSeen_[kListText] && !labelSeen_[kParaNumText]) return;
    const std::vector<RtfRun>& label = labels_[labelSeen_[kListText] ? kListText : kParaNumText];
    for (const RtfRun& run : label) {
      MergeRun(para_.runs, run.format, run.text, run.held, 0);
      paraBytes_ += run.text.size();
    }
    for (auto& l : labels_) l.clear();
    labelSeen_[kListText] = labelSeen_[kParaNumText] = false;
    labelBytes_[kListText] = labelBytes_[kParaNumText] = 0;
  }

  void StartInstruction() {
    st_.dest = Dest::FieldInstruction;
    instructionDepth_ = stack_.size();
    instruction_.clear();
    instructionBytes_.clear();
    fieldFormatSet_ = false;
  }

  void FlushInstruction() {
    if (instructionBytes_.empty()) return;
    const int cp = DocumentCodePage();
    instruction_ += cp == 936 ? GbkToUtf8(instructionBytes_) : converters_.ToUtf8(instructionBytes_, cp);
    instructionBytes_.clear();
  }

  // A SYMBOL field inserts its character where its instruction ends; other
  // fields are read through their result.
  void InstructionEnds() {
    FlushInstruction();
    const std::optional<SymbolField> field = ParseSymbolField(instruction_);
    instruction_.clear();
    instructionDepth_ = SIZE_MAX;
    if (!field || st_.dest != Dest::Text) return;
    st_.symbolField = true;
    const RtfCharFormat format = st_.format;
    const int charset = st_.charset;
    if (fieldFormatSet_) {
      st_.format = fieldFormat_;
      st_.charset = fieldCharset_;
    }
    if (!field->font.empty()) {
      const auto named = std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& f) {
        return EqualsNoCase(f.second.name, field->font);
      });
      if (named == fonts_.end() || !FontInto(named->first, st_.format)) {
        st_.format.face = field->font;
        st_.format.charset = IsSymbolFace(field->font) ? 2 : 1;
      }
      st_.charset = st_.format.charset;
    }
    if (field->halfPoints > 0) st_.format.halfPoints = field->halfPoints;
    if (field->kind == SymbolField::Code::ShiftJis) {
      st_.charset = 128;
      if (field->code > 0xFF) Byte(static_cast<unsigned char>(field->code >> 8));
      Byte(static_cast<unsigned char>(field->code));
    } else if (field->kind == SymbolField::Code::Unicode || field->code > 0xFF) {
      Unicode(field->code);
    } else {
      Byte(static_cast<unsigned char>(field->code));
    }
    Flush();
    st_.format = format;
    st_.charset = charset;
  }

  void StartLabel(Label label) {
    st_.label = label;
    labelSeen_[label] = true;
    labels_[label].clear();
    labelBytes_[label] = 0;
  }

  void FinishParagraph() { EndPiece(false); }

  void EndPiece(bool continues) {
    if (!continues) PlaceLabel();
    afterCr_ = false;
    para_.align = st_.align;
    SetSpacing(para_, st_.sl, st_.slMult);
    para_.endFormat = st_.format;
    para_.continues = continues;
    ready_.push_back(std::move(para_));
    para_ = RtfParagraph{};
    paraBytes_ = 0;
  }

  static void SetSpacing(RtfParagraph& p, int sl, int slMult) {
    // What the box reports for RTF's \sl/\slmult: a multiple of exactly one,
    // one and a half or two lines reads back as rule 0, 1 or 2.
    if (sl == 0) {
      p.lineRule = 0;
      p.lineValue = 0;
    } else if (sl < 0) {
      p.lineRule = 4;
      p.lineValue = -sl;
    } else if (slMult) {
      if (sl == 240) {
        p.lineRule = 0;
        p.lineValue = 0;
      } else if (sl == 360) {
        p.lineRule = 1;
        p.lineValue = 0;
      } else if (sl == 480) {
        p.lineRule = 2;
        p.lineValue = 0;
      } else {
        p.lineRule = 5;
        p.lineValue = sl / 12;  // twips of a 12-point line to twentieths of a line
      }
    } else {
      p.lineRule = 3;
      p.lineValue = sl;
    }
  }

  void ApplyFont(int index) {
    st_.font = index;
    if (FontInto(index, st_.format)) st_.charset = st_.format.charset;
  }

  bool FontInto(int index, RtfCharFormat& format) {
    auto it = fonts_.find(index);
    if (it == fonts_.end()) return false;
    // Older writers name a symbol font without its charset, or with the
    // Western one: its bytes are still signs of the font, never text of the
    // document's code page.
    if (IsSymbolFace(it->second.name))
      format.charset = 2;
    else
      format.charset = it->second.charset < 0 ? 1 : it->second.charset;
    format.face = it->second.name;
    return true;
  }

  void ResetCharFormat() {
    st_.format = RtfCharFormat{};
    st_.charset = -1;
    st_.hidden = false;
    st_.dbch = false;
    st_.dbHalfPoints = 0;
    st_.dbFont = -1;
    st_.dbBold = st_.dbItalic = -1;
    if (defaultFont_ >= 0) ApplyFont(defaultFont_);
  }

  void ControlWord() {
    int c = in_.Peek();
    if (c < 0) return;
    if (!std::isalpha(c)) {
      in_.Skip();
      ControlSymbol(static_cast<char>(c));
      return;
    }
    // Control words have at most 32 letters; a longer one names nothing.
    constexpr std::size_t kMaxWord = 32;
    std::string word;
    bool overlong = false;
    while ((c = in_.Peek()) >= 0 && std::isalpha(c)) {
      if (word.size() < kMaxWord)
        word += static_cast<char>(c);
      else
        overlong = true;
      in_.Skip();
    }
    bool hasParam = false;
    long param = 0;
    c = in_.Peek();
    if (c == '-' || (c >= 0 && std::isdigit(c))) {
      std::string digits;
      if (c == '-') {
        digits += '-';
        in_.Skip();
      }
      // Eleven characters at most, sign included, as the box read them.
      while ((c = in_.Peek()) >= 0 && std::isdigit(c) && digits.size() < 11) {
        digits += static_cast<char>(c);
        in_.Skip();
      }
      hasParam = digits.size() > (digits.front() == '-' ? 1u : 0u);
      param = std::strtol(digits.c_str(), nullptr, 10);
    }
    if (in_.Peek() == ' ') in_.Skip();
    if (overlong) return;
    // Parameters are 32-bit; eleven digits can say more.
    Word(word, hasParam, static_cast<int>(std::clamp<long>(param, INT_MIN, INT_MAX)));
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\'': {
        const int h0 = in_.Peek(), h1 = in_.Peek(1);
        if (h1 < 0) {
          in_.Discard(2);
          return;
        }
        const std::string hex{static_cast<char>(h0), static_cast<char>(h1)};
        in_.Skip();
        in_.Skip();
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2) return;
        if (st_.dest == Dest::Text || st_.dest == Dest::FontTable || st_.dest == Dest::FieldInstruction)
          Byte(static_cast<unsigned char>(v));
        return;
      }
      case '\\':
      case '{':
      case '}': Literal(static_cast<unsigned char>(c)); return;
      case '~': Flush(), Unicode(0x20); return;
      case '_': Flush(), Unicode('-'); return;
      case '-': return;  // optional hyphen: shown only at a break
      case '*':
        Flush();
        st_.dest = Dest::Skip;
        return;
      case '\r':
      case '\n': Word("par", false, 0); return;
      case '\t': Word("tab", false, 0); return;
      default: return;
    }
  }

  bool Toggle(bool hasParam, int param) { return !hasParam || param != 0; }

  void Word(std::string_view w, bool hasParam, int p) {
    if (w == "bin") {
      in_.Discard(static_cast<std::uint64_t>(std::max(0, p)));
      return;
    }
    if (w == "u") {
      std::uint32_t cp = static_cast<std::uint32_t>(p < 0 ? p + 65536 : p) & 0xFFFF;
      if (cp >= 0xD800 && cp < 0xDC00) {
        highSurrogate_ = cp;
      } else if (cp >= 0xDC00 && cp < 0xE000 && highSurrogate_) {
        Unicode(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00));
        highSurrogate_ = 0;
      } else {
        highSurrogate_ = 0;
        Unicode(cp);
      }
      skipCount_ = st_.uc;
      return;
    }
    if (skipCount_ > 0) {
      --skipCount_;
      return;
    }
    Flush();
    if (st_.dest == Dest::Skip) {
      // Only the row properties of a nested table in the body end a row: the
      // same group inside the flat copy, or anything else skipped, does not.
      if (w == "nesttableprops" && !stack_.empty() && stack_.back().dest == Dest::Text)
        st_.nestRowProps = true;
      else if (w == "nestrow" && st_.nestRowProps)
        FinishParagraph();
      else if (w == "fldinst" && !stack_.empty() && stack_.back().dest == Dest::Text)
        StartInstruction();
      return;
    }
    // Marks that end a paragraph or a field's result are no part of an
    // instruction's text.
    if (st_.dest == Dest::FieldInstruction && (w == "par" || w == "sect" || w == "row" || w == "nestrow" ||
                                               w == "line" || w == "fldrslt" || w == "fldinst"))
      return;
    // Font names may be written with \uN too, in groups of their own.
    if (w == "uc") {
      st_.uc = std::max(0, p);
      return;
    }

    if (w == "fonttbl") {
      st_.dest = Dest::FontTable;
      return;
    }
    if (w == "colortbl") {
      st_.dest = Dest::ColourTable;
      colours_.clear();
      return;
    }
    if (w == "fldinst" && st_.dest == Dest::Text) {
      StartInstruction();
      return;
    }
    if (SkippedDestinations().count(w)) {
      st_.dest = Dest::Skip;
      return;
    }
    if (st_.dest == Dest::Text && (w == "listtext" || w == "pntext")) {
      StartLabel(w == "listtext" ? kListText : kParaNumText);
      return;
    }
    if (st_.dest == Dest::FontTable) {
      if (w == "f" && hasParam) {
        st_.fontIndex = p;
        fonts_[p];
        fontGroupDepth_ = stack_.size();
        ClearFontName();
      } else if (w == "fcharset" && st_.fontIndex >= 0) {
        fonts_[st_.fontIndex].charset = p;
      }
      return;
    }
    if (st_.dest == Dest::ColourTable) {
      const auto v = static_cast<std::uint8_t>(std::clamp(p, 0, 255));
      if (w == "red") pendingColour_.red = v, colourSet_ = true;
      if (w == "green") pendingColour_.green = v, colourSet_ = true;
      if (w == "blue") pendingColour_.blue = v, colourSet_ = true;
      if (colourSet_) pendingColour_.automatic = false;
      return;
    }

    if (w == "ansicpg")
      ansiCodePage_ = p;
    else if (w == "pc")
      ansiCodePage_ = 437;
    else if (w == "pca")
      ansiCodePage_ = 850;
    else if (w == "mac")
      ansiCodePage_ = 10000;
    else if (w == "deff")
      defaultFont_ = p;
    else if (w == "par" || w == "sect" || w == "row" || w == "nestrow") {
      FinishParagraph();
    } else if (w == "line") {
      // A line break inside the paragraph: the next display line keeps the
      // paragraph's format.
      FinishParagraph();
    } else if (w == "pard") {
      st_.align = RtfAlign::Left;
      st_.sl = 0;
      st_.slMult = 0;
    } else if (w == "plain") {
      ResetCharFormat();
    } else if (w == "ql")
      st_.align = RtfAlign::Left;
    else if (w == "qc")
      st_.align = RtfAlign::Centre;
    else if (w == "qr")
      st_.align = RtfAlign::Right;
    else if (w == "qj" || w == "qd")
      st_.align = RtfAlign::Justify;
    else if (w == "sl")
      st_.sl = hasParam ? std::clamp(p, -kMaxSpacingTwips, kMaxSpacingTwips) : 0;
    else if (w == "slmult")
      st_.slMult = hasParam ? p : 1;
    else if (w == "f") {
      if (hasParam) ApplyFont(p);
    } else if (w == "fs")
      st_.format.halfPoints = hasParam && p > 0 ? std::min(p, kMaxHalfPoints) : 24;
    else if (w == "b")
      st_.format.bold = Toggle(hasParam, p);
    else if (w == "i")
      st_.format.italic = Toggle(hasParam, p);
    else if (w == "ul" || w == "uld" || w == "uldash" || w == "uldashd" || w == "uldashdd" || w == "uldb" ||
             w == "ulth" || w == "ulw" || w == "ulwave" || w == "ulhwave" || w == "ululdbwave" ||
             w == "ulthd" || w == "ulthdash" || w == "ulldash")
      st_.format.underline = Toggle(hasParam, p);
    else if (w == "ulnone")
      st_.format.underline = false;
    else if (w == "strike" || w == "striked")
      st_.format.strikeOut = Toggle(hasParam, p);
    else if (w == "dbch")
      st_.dbch = true;
    else if (w == "loch" || w == "hich" || w == "rtlch" || w == "ltrch")
      st_.dbch = false;
    else if (w == "afs") {
      if (st_.dbch && hasParam && p > 0) st_.dbHalfPoints = std::min(p, kMaxHalfPoints);
    } else if (w == "af") {
      if (st_.dbch && hasParam) st_.dbFont = p;
    } else if (w == "ab") {
      if (st_.dbch) st_.dbBold = Toggle(hasParam, p) ? 1 : 0;
    } else if (w == "ai") {
      if (st_.dbch) st_.dbItalic = Toggle(hasParam, p) ? 1 : 0;
    } else if (w == "v")
      st_.hidden = Toggle(hasParam, p);
    else if (w == "field")
      st_.symbolField = false;
    else if (w == "fldrslt") {
      if (st_.symbolField) st_.dest = Dest::Skip;
    } else if (w == "cf") {
      const int i = hasParam ? p : 0;
      st_.format.colour = i > 0 && i < static_cast<int>(colours_.size()) ? colours_[i] : RtfColour{};
    } else if (w == "tab")
      Text('\t');
    else if (w == "cell" || w == "nestcell")
      Text(' ');
    else if (w == "emdash")
      Unicode(0x2014);
    else if (w == "endash")
      Unicode(0x2013);
    else if (w == "lquote")
      Unicode(0x2018);
    else if (w == "rquote")
      Unicode(0x2019);
    else if (w == "ldblquote")
      Unicode(0x201C);
    else if (w == "rdblquote")
      Unicode(0x201D);
    else if (w == "bullet")
      Unicode(0x2022);
    else if (w == "emspace" || w == "enspace" || w == "qmspace")
      Unicode(0x20);
  }

  Input& in_;
  bool finished_ = false;
  std::deque<RtfParagraph> ready_;
  std::size_t paraBytes_ = 0;
  CodePageConverters converters_;
  State st_;
  std::vector<State> stack_;
  RtfParagraph para_;
  std::map<int, FontEntry> fonts_;
  std::string fontName_;       // UTF-8, read so far
  std::string fontNameBytes_;  // in the font's code page, not yet converted
  std::size_t fontGroupDepth_ = SIZE_MAX;
  // The field instruction being read: UTF-8 so far, bytes not yet converted.
  static constexpr std::size_t kMaxInstruction = 256;
  std::string instruction_;
  std::string instructionBytes_;
  std::size_t instructionDepth_ = SIZE_MAX;
  RtfCharFormat fieldFormat_;
  int fieldCharset_ = -1;
  bool fieldFormatSet_ = false;
  std::vector<RtfRun> labels_[2];
  std::size_t labelBytes_[2] = {};
  bool labelSeen_[2] = {};
  bool afterCr_ = false;
  std::vector<RtfColour> colours_;
  RtfColour pendingColour_;
  bool colourSet_ = false;
  int ansiCodePage_ = 0;
  int defaultFont_ = -1;
  int skipCount_ = 0;
  std::uint32_t highSurrogate_ = 0;
  std::string pending_;
  int pendingCodePage_ = 936;
  std::vector<RtfHeldChar> held_;  // of the text being appended
};

// GBK plain text, one paragraph per line (CR, LF or CR LF).
class PlainParser {
 public:
  explicit PlainParser(Input& input) : in_(input) {}

  bool Next(RtfParagraph& out) {
    if (done_) return false;
    for (;;) {
      const int c = in_.Peek();
      if (c < 0) {
        done_ = true;
        Finish(out, false);
        return true;
      }
      in_.Skip();
      if (c == '\r' || c == '\n') {
        if (c == '\r' && in_.Peek() == '\n') in_.Skip();
        Finish(out, false);
        return true;
      }
      line_ += static_cast<char>(c);
      if (line_.size() >= RichTextReader::kPieceBytes) {
        Finish(out, true);
        return true;
      }
    }
  }

 private:
  void Finish(RtfParagraph& out, bool continues) {
    out = RtfParagraph{};
    std::size_t cut = line_.size();
    // A piece never ends inside a double-byte character.
    if (continues) cut = GbkCutLength(line_, line_.size() - 1);
    const std::string clean = CleanGbk(std::string_view(line_).substr(0, cut));
    if (!clean.empty()) out.runs.push_back(RtfRun{RtfCharFormat{}, clean});
    out.continues = continues;
    line_.erase(0, cut);
  }

  Input& in_;
  std::string line_;
  bool done_ = false;
};

}  // namespace

struct RichTextReader::Impl {
  Impl(ReadFn read, Kind kind) : input(std::move(read)) {
    if (kind == Kind::Rtf) rtf = std::make_unique<Parser>(input);
    if (kind == Kind::PlainText) plain = std::make_unique<PlainParser>(input);
  }
  Input input;
  std::unique_ptr<Parser> rtf;
  std::unique_ptr<PlainParser> plain;
};

RichTextReader::RichTextReader(ReadFn read, Kind kind)
    : impl_(std::make_unique<Impl>(std::move(read), kind)) {}

RichTextReader::RichTextReader(std::string_view data, Kind kind)
    : RichTextReader(
          [data, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
            const std::size_t n = std::min(size, data.size() - at);
            if (n > 0) std::memcpy(buffer, data.data() + at, n);
            at += n;
            return n;
          },
          kind) {}

RichTextReader::~RichTextReader() = default;

bool RichTextReader::Next(RtfParagraph& out) {
  Impl& m = *impl_;
  if (!m.rtf && !m.plain) {
    // Enough of the head to tell RTF from text: a mark, blanks, "{\rtf".
    constexpr std::size_t kHead = 4096;
    std::string head;
    int text = 0;  // bytes past the mark's place that are not blanks
    for (std::size_t i = 0; i < kHead && text < 5; ++i) {
      const int c = m.input.Peek(i);
      if (c < 0) break;
      head += static_cast<char>(c);
      if (i >= 3 && !std::isspace(c)) ++text;
    }
    if (LooksLikeRtf(head))
      m.rtf = std::make_unique<Parser>(m.input);
    else
      m.plain = std::make_unique<PlainParser>(m.input);
  }
  return m.rtf ? m.rtf->Next(out) : m.plain->Next(out);
}

std::uint64_t RichTextReader::Consumed() const {
  return impl_->input.Consumed();
}

namespace {

RtfDocument ReadAll(RichTextReader& reader) {
  RtfDocument doc;
  RtfParagraph piece;
  bool joining = false;
  while (reader.Next(piece)) {
    if (!joining) {
      doc.paragraphs.push_back(std::move(piece));
    } else {
      RtfParagraph& p = doc.paragraphs.back();
      for (RtfRun& run : piece.runs) {
        if (!p.runs.empty() && p.runs.back().format == run.format)
          MergeRun(p.runs, run.format, run.text, run.held, 0);
        else
          p.runs.push_back(std::move(run));
      }
      p.align = piece.align;
      p.lineRule = piece.lineRule;
      p.lineValue = piece.lineValue;
      p.endFormat = piece.endFormat;
      p.continues = piece.continues;
    }
    joining = doc.paragraphs.back().continues;
  }
  if (!doc.paragraphs.empty()) doc.paragraphs.back().continues = false;
  return doc;
}

}  // namespace

bool DrawsSymbolSigns(std::string_view face) {
  return EqualsNoCase(face, "Symbol");
}

unsigned char SymbolCodeOf(char32_t ch) {
  for (unsigned c = 0x20; c <= 0xFF; ++c)
    if (SymbolSign(static_cast<unsigned char>(c)) == ch) return static_cast<unsigned char>(c);
  return 0;
}

bool LooksLikeRtf(std::string_view data) {
  std::size_t i = 0;
  if (data.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
  return data.substr(i, 5) == "{\\rtf";
}

RtfDocument ReadRtf(std::string_view data) {
  RichTextReader reader(data, RichTextReader::Kind::Rtf);
  return ReadAll(reader);
}

RtfDocument ReadPlainText(std::string_view gbk) {
  RichTextReader reader(gbk, RichTextReader::Kind::PlainText);
  return ReadAll(reader);
}

RtfDocument ReadRichText(std::string_view data) {
  RichTextReader reader(data);
  return ReadAll(reader);
}
