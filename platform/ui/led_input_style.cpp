#include "platform/ui/led_input_style.h"

#include <QStringList>

QString LedInputStyle(const QString& selectors) {
  QStringList live, disabled;
  for (const QString& s : selectors.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    live << s.trimmed();
    // A disabled parent disables its children, so a descendant selector
    // ("TIPEdit QLineEdit") matches through its last part.
    disabled << s.trimmed() + QStringLiteral(":disabled");
  }
  // Later rules win among equally specific ones; the pseudo-state makes the
  // disabled rules the more specific anyway.
  return live.join(QStringLiteral(", ")) + QStringLiteral(" { background: black; color: aqua; }") +
         QStringLiteral("QComboBox QAbstractItemView { background: black; color: aqua; }") +
         disabled.join(QStringLiteral(", ")) + QStringLiteral(" { background: #404040; color: #909090; }") +
         QStringLiteral("QLabel:disabled { color: #909090; }");
}
