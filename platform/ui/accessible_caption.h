#pragma once
// Names a list box by its caption for every screen reader. Qt gives Linux
// readers a list box's current item as its name, whatever its accessible
// name says, and they take what the box is for from the label it is the
// buddy of. So the caption becomes both: the accessible name (read on other
// platforms and by UI automation) and a buddy label. A caption shown on
// screen as a label (`shown`) is made the buddy; a caption the screen shows
// otherwise (a check box's text, a group's title, a tool tip) is carried by
// an unseen label beside the box, which follows the box to its parent.
// An editable box's edit gets the caption too, so call this after
// setEditable.
#include <QString>

class QComboBox;
class QLabel;

void NameByCaption(QComboBox* box, const QString& caption, QLabel* shown = nullptr);

class QToolBar;

// Names the button a tool bar shows when its buttons do not all fit ("»"),
// which Qt leaves unnamed.
void NameOverflowButton(QToolBar* bar);
