// The main window's page list and effect group by their handler names: each
// forwards to MainPageView (main_page_view.h), which owns the page shown.
#include "app/ui/main_area_panel.h"
#include "app/ui/main_page_view.h"
#include "app/ui/tfrm_main.h"
#include "editor/render/page_image.h"

// 0 when Img_Screen shows no page of the current screen, as after ForgetEditedPage.
int TFrm_Main::EditedPage() const {
  return pages_->EditedPage();
}

void TFrm_Main::LoadMainFileList(int index) {
  MainPanel->LoadMainFileList(index);
}

void TFrm_Main::ShowFirstPage(int index) {
  pages_->ShowFirstPage(index);
}

void TFrm_Main::EncodePage(const TScreenRecord& screen, const QImage& canvas, std::span<std::uint8_t> dest,
                           int width, int height) {
  // Calls EncodePageImage directly instead of going through the page view: only the screen record
  // and the canvas are needed, not the page shown.
  EncodePageImage(screen, canvas, dest, width, height);
}

ImfPageRead TFrm_Main::DecodeImfPage(const TScreenRecord& screen, const std::string& fileName, int page,
                                     QImage& bitmap) {
  return pages_->DecodeImfPage(screen, fileName, page, bitmap);
}

void TFrm_Main::ShowPage(int page) {
  pages_->ShowPage(page);
}

void TFrm_Main::WritePageEffect(int inEffect, int outEffect, int runSpeed, int stayTime) {
  pages_->WritePageEffect(inEffect, outEffect, runSpeed, stayTime);
}

void TFrm_Main::Comb_InModeChange() {
  // These four handlers are reached through ScreenGroups' signals. The program's own fills of the
  // effect group block those signals, so only user edits arrive here.
  pages_->InModeChanged();
}

void TFrm_Main::SpEdt_RunSpeedChange() {
  pages_->RunSpeedChanged();
}

void TFrm_Main::SpEdt_ShowTimeChange() {
  pages_->ShowTimeChanged();
}

void TFrm_Main::CheckBox1Click() {
  // CheckBox1 is the spread box: when it is checked, an edit also reaches the pages after the
  // selected one.
  pages_->SpreadClicked();
}
