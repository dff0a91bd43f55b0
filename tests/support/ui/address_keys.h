#pragma once
// Key sequences a user presses in an IP-address edit, each starting from
// 192.168.0.175, with the address they must leave. Both programs carry the
// control, so both are tried with the same keys.
#include <QString>
#include <utility>
#include <vector>

class TIPEdit;

struct AddressKeys {
  const char* what;
  int field;       // the octet the user goes into first
  bool selectAll;  // its text selected first, as when tabbing in
  std::vector<std::pair<int, QString>> keys;
  const char* address;
};

inline constexpr char kAddressKeysStart[] = "192.168.0.175";

const std::vector<AddressKeys>& AddressKeyCases();

// Puts the focus into the case's field and presses its keys.
void PressAddressKeys(TIPEdit* edit, const AddressKeys& keys);
