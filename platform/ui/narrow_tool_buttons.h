#pragma once
// Tool buttons with captions but little room: a fixed-width window whose tool
// bar holds many captioned buttons. Each button of `bar` gets four pixels
// less room around its caption than the style gives (never less than the
// caption), so all of them fit and none goes behind the overflow button.
// Call once all the bar's actions are added.
class QToolBar;

void NarrowToolButtons(QToolBar* bar);
