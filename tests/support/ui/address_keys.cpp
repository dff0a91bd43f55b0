/*
 * Holds the address-edit key cases in one static list and replays a case by focusing its starting
 * octet field, optionally selecting it, then sending each key through PressKey.
 */
#include "support/ui/address_keys.h"

#include "platform/ui/ip_edit.h"
#include "platform/ui/ip_field_edit.h"
#include "support/ui/user_input.h"

const std::vector<AddressKeys>& AddressKeyCases() {
  // In the first case, Home then two Rights put the caret after "19", Backspace drops the 9 and
  // the typed 7 gives 172; a key code of 0 sends only the text.
  static const std::vector<AddressKeys> cases = {
      {"a digit mended inside the octet",
       0,
       false,
       {{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Backspace, "\b"}, {0, "7"}},
       "172.168.0.175"},
      {"Delete takes the character after the caret",
       3,
       false,
       {{Qt::Key_Home, {}}, {Qt::Key_Delete, "\x7f"}, {Qt::Key_Delete, "\x7f"}, {0, "9"}},
       "192.168.0.95"},
      {"Right after moving on leaves the next octet full",
       0,
       true,
       {{0, "1"}, {0, "0"}, {0, "."}, {Qt::Key_Right, {}}, {0, "9"}},
       "10.168.0.175"},
      {"Left after moving on goes back to the end of the octet",
       0,
       true,
       {{0, "1"}, {0, "0"}, {0, "."}, {Qt::Key_Left, {}}, {0, "5"}},
       "105.168.0.175"},
  };
  return cases;
}

void PressAddressKeys(TIPEdit* edit, const AddressKeys& c) {
  edit->Field(c.field)->setFocus();
  if (c.selectAll) edit->Field(c.field)->selectAll();
  for (const auto& [key, text] : c.keys) PressKey(key, text);
}
