#pragma once
// The send delay box both programs show (an editable list of delays in ms)
// with the label of the rate it gives. Typing lets digits and "." through;
// each change shows the rate of a whole delay; leaving the box brings the
// delay into 5..300 (above 300 it becomes 200).
#include <QComboBox>
#include <functional>
#include <optional>
#include <string>

class QLabel;

// Fills `box` with the delay items and the text "50", and binds its rules
// to `rate`. `notANumber` is told the text of a box left with no integer in
// it (the conversion error the user must see).
void BindDelayBox(QComboBox* box, QLabel* rate, std::function<void(const std::string&)> notANumber);

// The delay the box holds; nullopt when its text is no integer.
std::optional<int> DelayOfBox(const QComboBox* box);
