// The main window's subtitle area by its handler names: each forwards to
// MainSubtitleView (main_subtitle_view.h) or to the band's preview.
#include "app/ui/main_subtitle_view.h"
#include "app/ui/tfrm_main.h"
#include "editor/ui/subtitle_preview_view.h"

void TFrm_Main::LoadTitleArea(int index) {
  subtitle_->LoadTitleArea(index);
}

void TFrm_Main::Timer4Timer() {
  TitlePreview->RunDue();
}

void TFrm_Main::Timer5Timer() {
  TitlePreview->RunDue();
}
