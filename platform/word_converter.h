#pragma once
// Word documents (.doc, .docx) to rich text, through an office suite run
// headless. The suite is started directly with fixed arguments (no shell), in
// a profile folder of its own so it never joins a running instance or a
// user's settings, into an output folder of its own so it never overwrites
// anything by itself; the result is checked and only then copied beside the
// document.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/prompter.h"

// The rich-text name of a document: its extension replaced by ".rtf"
// ("x.docx" gives "x.rtf", "x.doc" gives "x.rtf").
std::filesystem::path RtfNameFor(const std::filesystem::path& document);

enum class WordConversionStatus {
  Converted,
  NotInstalled,  // no converter on this machine
  Declined,      // the user chose not to overwrite an existing .rtf
  Failed,        // the converter ran but gave no usable result
};

struct WordConversionResult {
  WordConversionStatus status = WordConversionStatus::Failed;
  std::filesystem::path rtfPath;
  std::string detail;  // UTF-8, for the failure message
};

class WordConverter {
 public:
  // `program`: the converter's executable name or path; found through PATH
  // when it holds no '/'.
  explicit WordConverter(std::string program = "soffice",
                         std::chrono::milliseconds timeout = std::chrono::seconds(120));

  // How the calling thread spends the converter's run, one slice of at most
  // the given length at a time. The suite takes seconds: a window hands in
  // one that goes on handling its events, so it repaints and says what it
  // does meanwhile. Without one the thread sleeps.
  using Waiter = std::function<void(std::chrono::milliseconds)>;
  void SetWaiter(Waiter waiter) { waiter_ = std::move(waiter); }

  // The converter's full path, empty when it is not installed.
  std::filesystem::path Locate() const;

  // Converts `document`. When the .rtf beside it exists already,
  // `confirmOverwrite` is asked (true: replace it); without a yes nothing is
  // written. Shows no message itself.
  WordConversionResult Convert(
      const std::filesystem::path& document,
      const std::function<bool(const std::filesystem::path&)>& confirmOverwrite) const;

 private:
  std::string program_;
  std::chrono::milliseconds timeout_;
  Waiter waiter_;
};

// The main window's routine: converts `fileName` and gives the .rtf's path in
// `rtfName`. On a machine without the converter it shows the "not installed"
// message; an existing .rtf is replaced only after the user agreed; a failed
// conversion says so. Returns false when no .rtf is available (the calling
// command then stops).
bool ConvertDocToRtf(Prompter& prompter, const std::string& fileName, std::string& rtfName,
                     const WordConverter& converter = WordConverter());
