#pragma once
// A main window in a temporary program folder, with a scripted prompter and
// the program's end replaced by a counter.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <memory>

#include "app/ui/tfrm_main.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "support/temp_program_folder.h"

class MainWindowTest : public TempProgramFolderTest {
 protected:
  void SetUp() override { TempProgramFolderTest::SetUp(); }
  void TearDown() override {
    window_.reset();
    TempProgramFolderTest::TearDown();
  }

  TFrm_Main& Open() {
    window_ = std::make_unique<TFrm_Main>(doc, folder_, prompter_);
    window_->SetTerminateHandler([this] { ++terminated_; });
    window_->SetConfirmSaveImageEditsHook([this] { ++confirms_; });
    window_->show();
    QApplication::processEvents();
    return *window_;
  }

  // A SysSetup of the given records, current index as stored.
  void WriteSysSetup(const std::vector<TScreenRecord>& records, int current) {
    Bytes b(4 + 388 * records.size());
    PutU16LE(b, 0, static_cast<std::uint16_t>(records.size() - 1));
    PutU16LE(b, 2, static_cast<std::uint16_t>(current));
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::copy(records[i].bytes.begin(), records[i].bytes.end(), b.begin() + 4 + 388 * static_cast<long>(i));
    }
    WriteFile("SysSetup", b);
  }

  // A control of the window by its objectName: the property groups keep
  // theirs to themselves, as a screen reader or UI automation finds them.
  template <class T>
  T* Control(const char* name) const {
    T* control = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  QTreeWidgetItem* ScreenNode(int index) const { return window_->TreV_Ping->topLevelItem(index); }
  // Selects a node as a click does.
  void Click(QTreeWidgetItem* item) {
    window_->TreV_Ping->setCurrentItem(item);
    window_->TreV_PingClick();
  }

  // Before the window: it outlives it.
  ScreenDocument doc;
  std::unique_ptr<TFrm_Main> window_;
  int terminated_ = 0;
  int confirms_ = 0;
};

TScreenRecord NamedScreen(const char* utf8Name, int model = 2);
