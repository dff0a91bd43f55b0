#pragma once
// The About box's hot key: Alt + the numeric keypad's "*". Other modifier
// combinations (Ctrl+Alt+"*", Alt+Shift+"*") are not it.
//
// On X11 the key is grabbed on the root window, so it works while another
// program has the focus. Where no grab is possible (Wayland, the offscreen
// platform, a key another client already grabbed) it works inside this
// application only, through an application-wide event filter. A failed
// grab is silent, as a taken hot key always was.
#include <QAbstractNativeEventFilter>
#include <QObject>

class HotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit HotKey(QObject* parent = nullptr);
  ~HotKey() override;

  // Installs the filters and tries the system-wide grab.
  void Register();
  bool IsSystemWide() const { return grabbedKeycode_ != 0; }

  // True for exactly Alt + keypad "*".
  static bool Matches(int key, Qt::KeyboardModifiers modifiers);

 signals:
  void Activated();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool GrabOnX11();
  void UngrabOnX11();

  bool registered_ = false;
  unsigned grabbedKeycode_ = 0;
};
