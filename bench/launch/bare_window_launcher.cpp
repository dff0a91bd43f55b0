// The baseline of the start-up benchmark: a bare Qt window started and
// ended the same way as the program's launcher.
#include <QApplication>
#include <QWidget>

#include "bench/launch/first_paint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(798, 552);
  new ExitAtFirstPaint(&window);
  window.show();
  return app.exec();
}
