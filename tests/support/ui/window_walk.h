#pragma once
// Walks a window's accessibility tree the way a screen reader does and
// lists what it could not tell the user: a control with no name, a list or
// spin box heard only as its value although a caption could name it, a
// window that is not announced as one. Hidden controls are walked too: a
// control that shows only on some screens must be named all the same.
#include <string>
#include <vector>

class QWidget;

// One line per fault, "<class> <objectName>: <what>"; empty when none.
std::vector<std::string> AccessibilityFaults(QWidget* window);

// Texts of the accessible names of the buttons inside `w` (its standard
// buttons, in their order), with a mnemonic "(&X)" or "&" taken out, as a
// user reads them.
std::vector<std::string> HeardButtons(QWidget* w);

// Texts the window shows only in part, one line each: a label or button
// narrower or lower than its text needs or cut by the edge of what holds
// it, a tool bar whose shown buttons do not all fit (some sit behind its
// overflow button). Only what is shown is measured.
std::vector<std::string> CutTexts(QWidget* window);
