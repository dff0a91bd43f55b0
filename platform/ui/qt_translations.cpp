/*
 * Installs Qt's Chinese qtbase translation for the object's lifetime. loaded_ is true only when
 * both the load and the install succeed, so the destructor removes only a translator that was
 * installed.
 */
#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QString QtChineseTexts::DefaultFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QtChineseTexts::QtChineseTexts(const QString& folder) {
  loaded_ = translator_.load(QStringLiteral("qtbase_zh_CN"), folder) &&
            QCoreApplication::installTranslator(&translator_);
}

QtChineseTexts::~QtChineseTexts() {
  if (loaded_) QCoreApplication::removeTranslator(&translator_);
}
