#pragma once
// The one place where stored GBK text meets QString.
#include <QString>
#include <string>
#include <string_view>

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);
// UTF-8 literals and messages of the Qt-free layers.
inline QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}
