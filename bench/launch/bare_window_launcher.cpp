// The baseline of the start-up benchmark: a bare Qt window started and
// ended the same way as the program's launcher. With the argument "text" the
// window is one label in the program's face at its size instead, which
// shows how much of the start any window with text pays for its font.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>
#include <memory>

#include "bench/launch/first_paint.h"
#include "platform/render/led_font.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
  std::unique_ptr<QWidget> window;
  if (text) {
    InstallLedFontSubstitutes();
    auto label = std::make_unique<QLabel>(QStringLiteral("Tessaview图文编辑系统"));
    QFont font(kSongTiFamily);
    font.setPixelSize(13);
    label->setFont(font);
    window = std::move(label);
  } else {
    window = std::make_unique<QWidget>();
  }
  window->resize(798, 552);
  new ExitAtFirstPaint(window.get());
  window->show();
  return app.exec();
}
