#pragma once
// Qt's own texts in Chinese: the standard buttons of message boxes ("确定",
// "取消", "是", "否") and the file dialogs ("打开", "文件名"), as the rest of
// both programs speaks. Installed for the life of the object, from Qt's
// translations folder (Debian: qt6-translations-l10n); without the file the
// programs run on with Qt's English texts.
#include <QString>
#include <QTranslator>

class QtChineseTexts {
 public:
  // `folder` holds qtbase_zh_CN.qm; by default Qt's translations folder.
  explicit QtChineseTexts(const QString& folder = DefaultFolder());
  ~QtChineseTexts();
  QtChineseTexts(const QtChineseTexts&) = delete;
  QtChineseTexts& operator=(const QtChineseTexts&) = delete;

  bool Loaded() const { return loaded_; }
  static QString DefaultFolder();

 private:
  QTranslator translator_;
  bool loaded_ = false;
};
