/*
 * Converts GBK to QString and back, always by way of UTF-8.
 */
#include "platform/render/qt_text.h"

#include "platform/gbk.h"

QString FromGbk(std::string_view gbk) {
  return FromUtf8(GbkToUtf8(gbk));
}
std::string ToGbk(const QString& text) {
  return Utf8ToGbk(ToUtf8(text));
}
