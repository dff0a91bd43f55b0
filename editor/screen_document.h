#pragma once
// The screen document: the screen table with its two indexes, the page
// table of the current screen's main area and the effect values of the page
// shown in the editor. The program makes one in main and hands it by
// reference to the window, the senders and the link coordinator; nothing
// else holds this state, so a test builds as many independent documents as
// it needs. It belongs to the UI thread: transfer threads never touch it.
#include <cstdint>

#include "editor/config_settings.h"
#include "editor/page_table.h"
#include "editor/screen_table.h"

class ScreenDocument {
 public:
  ScreenDocument() = default;
  // One document per program: a copy would be a second, silently diverging
  // table.
  ScreenDocument(const ScreenDocument&) = delete;
  ScreenDocument& operator=(const ScreenDocument&) = delete;

  TScreenTable ScreenTable{};
  std::int32_t LastScreenIndex = 0;
  std::int32_t CurrentScreenIndex = 0;

  TPageTable PageTable{};
  // The effect values of the page shown in the editor (255 = no out effect).
  std::int32_t CurrentInEffect = 0;
  std::int32_t CurrentOutEffect = 255;
  std::int32_t CurrentRunSpeed = 0;
  std::int32_t CurrentStayTime = 1;

  // The pause in milliseconds before each network chunk of the model-4
  // transfers, read from Config.ini when the main window is created.
  std::int32_t IPDelay = kIPDelayWhenMissing;

  TScreenRecord& Screen(int index) { return ScreenTable[static_cast<std::size_t>(index)]; }
  const TScreenRecord& Screen(int index) const { return ScreenTable[static_cast<std::size_t>(index)]; }
  // True when the index names a screen of the table as it stands (a screen
  // deleted while a transfer of it ran no longer is one).
  bool IsStoredScreen(std::int32_t index) const { return ::IsStoredScreen(index, LastScreenIndex); }
  // True when the current index lies in the table's room.
  bool HasCurrentSlot() const { return CurrentScreenIndex >= 0 && CurrentScreenIndex < kScreenSlots; }
  TScreenRecord& CurrentScreen() { return Screen(CurrentScreenIndex); }
  const TScreenRecord& CurrentScreen() const { return Screen(CurrentScreenIndex); }
};
