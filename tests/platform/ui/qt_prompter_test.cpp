// The program's own message boxes and file dialogs as a user meets them:
// with Qt's Chinese texts loaded their standard buttons speak Chinese, and
// without the translation files they still work, in English.
#include "platform/ui/qt_prompter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>

#include "platform/ui/qt_translations.h"
#include "support/temp_program_folder.h"
#include "support/ui/user_input.h"
#include "support/ui/window_walk.h"

namespace {

using ::testing::UnorderedElementsAreArray;

// The buttons of the box the prompter shows for `buttons`, as heard; the
// box is closed without an answer.
std::vector<std::string> BoxButtons(MsgButtons buttons) {
  std::vector<std::string> heard;
  WhenOpen<QMessageBox>([&](QMessageBox* box) {
    heard = HeardButtons(box);
    box->reject();
  });
  QtPrompter prompter;
  prompter.Message("提示", "你确定要退出系统吗? ", MsgIcon::Question, buttons);
  return heard;
}

TEST(QtPrompterTest, StandardButtonsAndTheFileDialogSpeakChinese) {
  const QtChineseTexts chinese;
  ASSERT_TRUE(chinese.Loaded()) << "Qt's translations are missing: scripts/install-deps.sh installs them";
  const std::pair<MsgButtons, std::vector<std::string>> cases[] = {
      {MsgButtons::YesNoCancel, {"是", "否", "取消"}},
      {MsgButtons::YesNo, {"是", "否"}},
      {MsgButtons::OkCancel, {"确定", "取消"}},
      {MsgButtons::Ok, {"确定"}},
  };
  for (const auto& [buttons, expected] : cases) {
    EXPECT_THAT(BoxButtons(buttons), UnorderedElementsAreArray(expected)) << expected.front();
  }

  TempDir dir;
  std::vector<std::string> heard;
  bool shown = false;
  WhenOpen<QFileDialog>([&](QFileDialog* d) {
    shown = true;
    heard = HeardButtons(d);
    d->reject();
  });
  QtPrompter prompter(dir.Path());
  EXPECT_EQ(prompter.OpenFile({"打开", "", "", {"文本文档(*.txt)"}, 0}), "") << "cancelled";
  ASSERT_TRUE(shown) << "Qt's own file dialog, as the prompter shows it here";
  EXPECT_THAT(heard, UnorderedElementsAreArray({"打开", "取消"}));
}

TEST(QtPrompterTest, WithoutTheTranslationsTheBoxesStillWorkInEnglish) {
  TempDir empty;
  const QtChineseTexts chinese(QString::fromStdString(empty.Path().string()));
  EXPECT_FALSE(chinese.Loaded());
  EXPECT_THAT(BoxButtons(MsgButtons::OkCancel), UnorderedElementsAreArray({"OK", "Cancel"}));
}

}  // namespace
