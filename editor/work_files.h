/*
 * Builds each work file name by appending the screen number and any extension to a fixed prefix.
 * Each prefix and extension keeps its own case, so callers must use these helpers rather than
 * spell names themselves.
 */
#pragma once
// Names of the per-screen work files (N = screen index + 1). Each writer keeps
// its own spelling; the program folder matches names without regard to case.
#include <string>

namespace WorkFiles {
// For example, Numbered("Title", 3, ".Txt") gives Title3.Txt. With no extension, as for SignTime,
// the name is prefix and number alone: SignTime3.
inline std::string Numbered(const char* prefix, int n, const char* ext = "") {
  return std::string(prefix) + std::to_string(n) + ext;
}
inline std::string PingImf(int n) {
  return Numbered("Ping", n, ".imf");
}
inline std::string PingLis(int n) {
  return Numbered("ping", n, ".lis");
}
inline std::string TitleImf(int n) {
  return Numbered("Title", n, ".imf");
}
inline std::string TitleTxt(int n) {
  return Numbered("Title", n, ".Txt");
}
inline std::string SetPIng(int n) {
  return Numbered("SetPIng", n);
}
inline std::string SetTime(int n) {
  return Numbered("SetTime", n);
}
inline std::string Temperature(int n) {
  return Numbered("Temperature", n);
}
inline std::string SignTime(int n) {
  return Numbered("SignTime", n);
}
inline std::string SendSignTime(int n) {
  return Numbered("SendSignTime", n);
}
// This and TimeOnOff share one prefix and differ only by the extension: TimeONOFF2.tme against
// TimeONOFF2.
inline std::string TimeOnOffTme(int n) {
  return Numbered("TimeONOFF", n, ".tme");
}
inline std::string TimeOnOff(int n) {
  return Numbered("TimeONOFF", n);
}
inline std::string SetLight(int n) {
  return Numbered("SetLight", n, ".ini");
}
inline std::string SetOn(int n) {
  return Numbered("SetON", n);
}
inline std::string SetOff(int n) {
  return Numbered("SetOFF", n);
}
// Names that carry no screen number.
inline constexpr char kConfigIni[] = "Config.ini";
inline constexpr char kDataFlyToIni[] = "DataFlyTo.ini";
inline constexpr char kDocumentsFolder[] = "Documents";
inline constexpr char kBmpUnitsFolder[] = "Bmp Units";
inline constexpr char kFpgaFolder[] = "FPGA";
}  // namespace WorkFiles
