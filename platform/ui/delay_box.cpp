#include "platform/ui/delay_box.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/net_delay.h"
#include "platform/render/qt_text.h"

namespace {

void ShowRate(QComboBox* box, QLabel* rate) {
  if (box->currentText().isEmpty()) {
    // An emptied box starts again at the shortest delay; the change this
    // makes shows its rate.
    box->setEditText(QStringLiteral("5"));
    return;
  }
  if (const auto text = DelayRateText(ToUtf8(box->currentText()))) rate->setText(FromUtf8(*text));
}

class KeysAndExit final : public QObject {
 public:
  KeysAndExit(QComboBox* box, std::function<void(const std::string&)> notANumber)
      : QObject(box), box_(box), notANumber_(std::move(notANumber)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      // The key filter: a typed character that may not stand in a delay
      // goes nowhere.
      const QString typed = static_cast<QKeyEvent*>(event)->text();
      if (!typed.isEmpty() && typed.at(0).isPrint() && !DelayKeyPasses(typed.at(0).unicode())) return true;
    }
    if (event->type() == QEvent::FocusOut) {
      const std::string text = ToUtf8(box_->currentText());
      if (const auto clamped = DelayTextOnExit(text))
        box_->setEditText(FromUtf8(*clamped));
      else if (!DelayValue(text) && notANumber_)
        notANumber_(NotAnIntegerText(text));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QComboBox* box_;
  std::function<void(const std::string&)> notANumber_;
};

}  // namespace

void BindDelayBox(QComboBox* box, QLabel* rate, std::function<void(const std::string&)> notANumber) {
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->clear();
  for (const char* item : kDelayItems) box->addItem(QString::fromLatin1(item));
  box->setEditText(QString::fromLatin1(kDelayDefaultText));
  // The box is read out by its text; its edit carries the box's caption.
  if (QLineEdit* edit = box->lineEdit()) edit->setAccessibleName(box->accessibleName());
  rate->setText(FromUtf8(kDelayRateDefault));
  // Room for the fastest rate of the list (the shortest delay), so no rate
  // shows cut.
  if (const auto widest = DelayRateText(kDelayItems[0])) {
    rate->setMinimumWidth(rate->fontMetrics().horizontalAdvance(FromUtf8(*widest)) + 2 * rate->margin() +
                          rate->frameWidth() * 2);
  }
  QObject::connect(box, &QComboBox::editTextChanged, rate, [box, rate] { ShowRate(box, rate); });
  // The box hands its keys and focus changes to its edit itself, past any
  // filter on the edit: the box is where they are seen.
  box->installEventFilter(new KeysAndExit(box, std::move(notANumber)));
}

std::optional<int> DelayOfBox(const QComboBox* box) {
  return DelayValue(ToUtf8(box->currentText()));
}
