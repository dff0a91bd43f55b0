#pragma once
// Where the main window opens: at its designed place on a display 800 wide or
// 600 high (the display it was laid out for), else centred.
struct WindowPosition {
  int left, top;
  bool operator==(const WindowPosition&) const = default;
};
inline constexpr WindowPosition kDesignedPosition{212, 165};

inline WindowPosition PlaceMainWindow(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  if (screenWidth == 800 || screenHeight == 600) return kDesignedPosition;
  return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}
