#pragma once
// The look of the old forms' inputs: black lists and edits with aqua text.
// A style sheet that sets colours for every state draws a disabled box just
// like a live one, so the sheet gives the disabled state its own grey, and
// greys the captions beside such boxes as well.
#include <QString>

// The sheet for the widgets `selectors` names (a comma-separated list, as a
// style sheet writes it, e.g. "QComboBox, QLineEdit"), their drop-down lists
// included, with the disabled look.
QString LedInputStyle(const QString& selectors);
