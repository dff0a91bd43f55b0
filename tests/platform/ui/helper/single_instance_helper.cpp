// A stand-in for a Tessaview start, for the single-instance tests: the first
// and a later start are separate processes, as two starts are.
//   single_instance_helper <key>   claims the instance; as the first it
//   prints "first", then one line per message received ("message 1402 0 0"),
//   and runs until killed; as a later start it prints "second" and exits 3.
#include <QCoreApplication>
#include <cstdio>

#include "platform/ui/single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  SingleInstance instance(QString::fromUtf8(argv[1]));
  QObject::connect(&instance, &SingleInstance::MessageReceived,
                   [](std::uint32_t m, std::uint32_t w, std::uint32_t l) {
                     std::printf("message %x %u %u\n", m, w, l);
                     std::fflush(stdout);
                   });
  if (instance.Claim() == SingleInstance::Role::Second) {
    std::printf("second\n");
    return 3;
  }
  std::printf("first\n");
  std::fflush(stdout);
  return app.exec();
}
