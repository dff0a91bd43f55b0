/*
 * Turns the program's prompts into Qt modal dialogs parented to the active window. Message maps
 * the icon and button choices onto a QMessageBox and maps the pressed button back to an answer.
 * The three file methods build a start path, a filter list and a preselected filter from a
 * FileDialogRequest, then convert Qt's result to UTF-8. ChooseFolder runs the program's
 * FolderDialog. A cancelled dialog gives an empty string, or an empty list from OpenFiles.
 */
#include "platform/ui/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/render/qt_text.h"
#include "platform/ui/folder_dialog.h"

namespace {

// Qt takes all filters as one string separated by ";;", so {"Text (*.txt)", "All (*)"} becomes
// "Text (*.txt);;All (*)".
QString Filters(const FileDialogRequest& r) {
  QStringList list;
  for (const auto& f : r.filters) list << FromUtf8(f);
  return list.join(QStringLiteral(";;"));
}

QString StartPath(const FileDialogRequest& r, const std::filesystem::path& defaultFolder) {
  QString dir = r.folder.empty() ? QString::fromStdString(defaultFolder.string()) : FromUtf8(r.folder);
  if (!r.fileName.empty()) dir += QLatin1Char('/') + FromUtf8(r.fileName);
  return dir;
}

// A negative or too-large filterIndex gives an empty string, which leaves the first filter
// selected.
QString SelectedFilter(const FileDialogRequest& r) {
  if (r.filterIndex >= 0 && static_cast<std::size_t>(r.filterIndex) < r.filters.size()) {
    return FromUtf8(r.filters[static_cast<std::size_t>(r.filterIndex)]);
  }
  return {};
}

}  // namespace

MsgAnswer QtPrompter::Message(const std::string& title, const std::string& text, MsgIcon icon,
                              MsgButtons buttons) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(FromUtf8(title));
  box.setText(FromUtf8(text));
  switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
  }
  // Screen readers announce the box by its title.
  box.setAccessibleName(box.windowTitle());
  switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    // Any other result lands here, Cancel and an Escape or close among them. It maps to the
    // refusing answer for the buttons shown: Ok for an Ok-only box, No for YesNo, Cancel for the
    // rest.
    default:
      return buttons == MsgButtons::Ok ? MsgAnswer::Ok
                                       : (buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel);
  }
}

std::string QtPrompter::OpenFile(const FileDialogRequest& r) {
  QString selected = SelectedFilter(r);
  return ToUtf8(QFileDialog::getOpenFileName(QApplication::activeWindow(), FromUtf8(r.title),
                                             StartPath(r, defaultFolder_), Filters(r), &selected));
}

std::vector<std::string> QtPrompter::OpenFiles(const FileDialogRequest& r) {
  QString selected = SelectedFilter(r);
  std::vector<std::string> out;
  for (const auto& f : QFileDialog::getOpenFileNames(QApplication::activeWindow(), FromUtf8(r.title),
                                                     StartPath(r, defaultFolder_), Filters(r), &selected)) {
    out.push_back(ToUtf8(f));
  }
  return out;
}

std::string QtPrompter::SaveFile(const FileDialogRequest& r) {
  QString selected = SelectedFilter(r);
  return ToUtf8(QFileDialog::getSaveFileName(QApplication::activeWindow(), FromUtf8(r.title),
                                             StartPath(r, defaultFolder_), Filters(r), &selected));
}

std::string QtPrompter::ChooseFolder(const std::string& title, const std::string& start) {
  FolderDialog dialog(QApplication::activeWindow(), FromUtf8(title), FromUtf8(start));
  // A rejected or closed dialog gives an empty string, as a cancelled file dialog does.
  if (dialog.exec() != QDialog::Accepted) return {};
  return ToUtf8(dialog.ChosenFolder());
}
