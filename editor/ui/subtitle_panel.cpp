/*
 * Edits one screen's subtitle and keeps it in step with the work files. LoadTitleArea picks the
 * screen and reads its text and first page entry into the controls with their handlers blocked,
 * then shows the stored page. After that, user edits save the text, rewrite the page headers, or
 * convert the text into page files through BitBtn5Click, which reloads the area afterwards. The
 * panel reaches the rest of the window through signals that ask its owner to refresh the view, the
 * send controls or the main file list. Text is kept and measured in GBK bytes throughout.
 */
#include "editor/ui/subtitle_panel.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QValidator>
#include <filesystem>

#include "editor/render/subtitle_render.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "editor/text_helpers.h"
#include "editor/ui/new_controls.h"
#include "editor/work_files.h"
#include "platform/prompter.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"
#include "platform/ui/accessible_caption.h"
#include "platform/work_folder.h"

namespace {

constexpr char kHint[] = "提示";

// The edit takes at most 510 GBK bytes: a key or a paste that would go over
// is refused, as the old edit's byte-counted MaxLength refused it.
class GbkLengthValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  // The validator counts GBK bytes, not characters: a Chinese character counts two bytes and an
  // ASCII letter one.
  State validate(QString& input, int&) const override {
    return ToGbk(input).size() <= kSubtitleMaxBytes ? Acceptable : Invalid;
  }
};

}  // namespace

SubtitlePanel::SubtitlePanel(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter,
                             QWidget* parent)
    : QWidget(parent), doc_(doc), saveGuard_(prompter), folder_(folder), prompter_(prompter) {
  setObjectName(QStringLiteral("SubtitlePanel"));
  auto* g = new QGridLayout(this);
  g->setContentsMargins(0, 0, 0, 0);

  Edt_Title = new QLineEdit(this);
  Edt_Title->setObjectName(QStringLiteral("Edt_Title"));
  Edt_Title->setAccessibleName(QStringLiteral("字幕内容"));
  Edt_Title->setValidator(new GbkLengthValidator(Edt_Title));
  Edt_Title->installEventFilter(this);
  SpedBtn_TitleAdd = new QToolButton(this);
  SpedBtn_TitleAdd->setObjectName(QStringLiteral("SpedBtn_TitleAdd"));
  SpedBtn_TitleAdd->setText(QStringLiteral("..."));
  SpedBtn_TitleAdd->setToolTip(QStringLiteral("载入游走字幕文件"));
  SpedBtn_TitleAdd->setAccessibleName(SpedBtn_TitleAdd->toolTip());
  g->addWidget(Edt_Title, 0, 0, 1, 5);
  g->addWidget(SpedBtn_TitleAdd, 0, 5);

  auto* maxLabel = NewLabel(this, "Label_TitleMax", QStringLiteral("最大长度510个字符"));
  auto* before = NewLabel(this, "Label_TitleNow", QStringLiteral("当前输入"));
  Lbl_TitleLength = NewLabel(this, "Lbl_TitleLength", QStringLiteral("0"));
  Lbl_TitleLength->setAccessibleDescription(QStringLiteral("字幕当前输入的字节数"));
  auto* after = NewLabel(this, "Label_TitleUnit", QStringLiteral("个字符"));
  g->addWidget(maxLabel, 1, 0, 1, 2);
  g->addWidget(before, 1, 2);
  g->addWidget(Lbl_TitleLength, 1, 3);
  g->addWidget(after, 1, 4);

  Comb_TitleStyle = NewCombo(this, "Comb_TitleStyle", QStringLiteral("显示方式"),
                             {QStringLiteral("向左连移"), QStringLiteral("静止打出")});
  Label11 = NewLabel(this, "Label11", QStringLiteral("运行速度"));
  QStringList speeds;
  for (int i = 0; i <= 15; ++i) speeds << QString::number(i);
  Comb_TitleSpeed = NewCombo(this, "Comb_TitleSpeed", QStringLiteral("运行速度"), speeds);
  Label7 = NewLabel(this, "Label7", QStringLiteral("停留时间"));
  SpinEdt_TitleShowTime = new QSpinBox(this);
  SpinEdt_TitleShowTime->setObjectName(QStringLiteral("SpinEdt_TitleShowTime"));
  SpinEdt_TitleShowTime->setAccessibleName(QStringLiteral("停留时间"));
  SpinEdt_TitleShowTime->setRange(0, 255);  // a typed value above 255 becomes 255
  SpinEdt_TitleShowTime->setValue(kSubtitleDefaultStay);
  g->addWidget(Comb_TitleStyle, 2, 0, 1, 2);
  g->addWidget(Label11, 2, 2);
  g->addWidget(Comb_TitleSpeed, 2, 3);
  // The stay-time pair shares the speed pair's grid cells; ShowStyleControls keeps only one pair
  // visible.
  g->addWidget(Label7, 2, 2);
  g->addWidget(SpinEdt_TitleShowTime, 2, 3);

  Comb_Font = NewCombo(this, "Comb_Font", QStringLiteral("字体"), {kSongTiFamily});
  Comb_TitleColor = NewCombo(this, "Comb_TitleColor", QStringLiteral("字幕颜色"),
                             {QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿")});
  BitBtn_Title = NewButton(this, "BitBtn_Title", QStringLiteral("发送"));
  g->addWidget(Comb_Font, 3, 0, 1, 2);
  g->addWidget(Comb_TitleColor, 3, 2, 1, 2);
  g->addWidget(BitBtn_Title, 3, 4, 1, 2);
  NameByCaption(Comb_TitleSpeed, Label11->text(), Label11);
  Label7->setBuddy(SpinEdt_TitleShowTime);
  for (QComboBox* c : {Comb_TitleStyle, Comb_Font, Comb_TitleColor}) NameByCaption(c, c->accessibleName());

  BitBtn5 = NewButton(this, "BitBtn5", QStringLiteral("转换"));
  transition = NewButton(this, "transition", QStringLiteral("制作游走字幕文件"));
  transition->setToolTip(QStringLiteral("制作游走字幕文件"));
  SpeedButton1 = NewButton(this, "SpeedButton1", QStringLiteral("保存"));
  // These buttons are hidden, but their clicks stay connected: BitBtn5 and transition both run the
  // conversion, and SpeedButton1 exports the text.
  for (QPushButton* b : {BitBtn5, transition, SpeedButton1}) b->hide();
  // The panel starts in the scrolling layout, which matches style index 0.
  ShowStyleControls(0);

  // textChanged fires on any change, including setText, and only redraws and counts. textEdited
  // fires for user edits alone and saves, so filling the edit from code never writes the file.
  connect(Edt_Title, &QLineEdit::textChanged, this, [this] { Edt_TitleChange(); });
  connect(Edt_Title, &QLineEdit::textEdited, this, [this] { Edt_TitleKeyUp(); });
  // activated fires only when the user chooses an item, never on setCurrentIndex, so setting the
  // combos from a file does not rewrite headers.
  connect(Comb_TitleStyle, &QComboBox::activated, this, [this] { Comb_TitleStyleChange(); });
  connect(Comb_TitleSpeed, &QComboBox::activated, this, [this] { Comb_TitleSpeedChange(); });
  connect(SpinEdt_TitleShowTime, &QSpinBox::valueChanged, this, [this] { SpinEdt_TitleShowTimeChange(); });
  connect(Comb_Font, &QComboBox::activated, this, [this] { Comb_FontChange(); });
  // The colour combo shares the font handler: a change to either one converts a non-blank text
  // again.
  connect(Comb_TitleColor, &QComboBox::activated, this, [this] { Comb_FontChange(); });
  connect(SpedBtn_TitleAdd, &QToolButton::clicked, this, [this] { SpedBtn_TitleAddClick(); });
  connect(BitBtn5, &QPushButton::clicked, this,
          [this] { GuardCommand(prompter_, [this] { BitBtn5Click(); }); });
  connect(transition, &QPushButton::clicked, this,
          [this] { GuardCommand(prompter_, [this] { BitBtn5Click(); }); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

bool SubtitlePanel::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the edit for another control converts the text. The window
  // losing the focus (another window, the window closing) is no exit: the
  // focus stays in the edit, and converting then would rebuild the view
  // while the window is being hidden or torn down.
  if (watched == Edt_Title && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A popup taking the focus, such as a combo's list, does not count as leaving the edit either.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Edt_TitleExit();
  }
  return QWidget::eventFilter(watched, event);
}

std::string SubtitlePanel::TextGbk() const {
  return ToGbk(Edt_Title->text());
}

bool SubtitlePanel::TextIsBlank() const {
  return TrimBlanks(TextGbk()).empty();
}

SubtitleTextStyle SubtitlePanel::TextStyle() const {
  SubtitleTextStyle style;
  style.fontName = Comb_Font->currentText();
  style.colour = SubtitleColour(Comb_TitleColor->currentIndex());
  return style;
}

void SubtitlePanel::ShowStrip(const QImage& image) {
  QLabel* strip = Strip();
  if (!strip || image.isNull()) return;
  strip->setPixmap(QPixmap::fromImage(image.scaled(strip->size())));
}

void SubtitlePanel::Edt_TitleChange() {
  const std::string text = TextGbk();
  // The count shown is in GBK bytes, the same unit as the validator's limit.
  Lbl_TitleLength->setText(QString::number(text.size()));
  QLabel* strip = Strip();
  if (!strip) return;
  SubtitleTextStyle style = TextStyle();
  // The preview colour comes from SubtitlePreviewColour, not from the colour that conversion uses.
  style.colour = SubtitlePreviewColour(Comb_TitleColor->currentIndex());
  const QImage shown = TitleTextPreview(text, style, strip->width(), std::max(strip->height(), 1));
  if (!shown.isNull()) strip->setPixmap(QPixmap::fromImage(shown));
}

void SubtitlePanel::SaveTitleText() {
  saveGuard_.Run([this] { ::SaveTitleText(folder_, ScreenNumber(screenIndex_), TextGbk()); });
  // This is raised after every save attempt, so the owner can recheck the subtitle send controls.
  emit titleSendControlsRequested();
}

void SubtitlePanel::Edt_TitleKeyUp() {
  SaveTitleText();
  // Clearing the edit saves the empty text but raises no subtitleChanged.
  if (!Edt_Title->text().isEmpty()) emit subtitleChanged();
}

void SubtitlePanel::Edt_TitleExit() {
  // Blank means empty after trimming the GBK text, so leaving an edit that holds only blanks
  // neither saves nor converts.
  if (TextIsBlank()) return;
  SaveTitleText();
  GuardCommand(prompter_, [this] { BitBtn5Click(); });
}

void SubtitlePanel::ShowStyleControls(int style) {
  // Style 1 is the static style, which shows the stay time; any other index shows the speed list.
  const bool scroll = style != 1;
  Comb_TitleSpeed->setVisible(scroll);
  Label11->setVisible(scroll);
  SpinEdt_TitleShowTime->setVisible(!scroll);
  Label7->setVisible(!scroll);
}

void SubtitlePanel::ShowStoredPage() {
  QImage page;
  const ImfPageRead read = LoadTitlePageImage(folder_, doc_.Screen(screenIndex_),
                                              WorkFiles::TitleImf(ScreenNumber(screenIndex_)), 1, page);
  // Page 1 is drawn only when it was read. titlePageDecoded is emitted for every status except
  // NoFile and EmptyFile, so also for statuses other than Read.
  if (read.status == ImfReadStatus::Read) ShowStrip(page);
  if (read.status != ImfReadStatus::NoFile && read.status != ImfReadStatus::EmptyFile)
    emit titlePageDecoded();
}

void SubtitlePanel::ApplyTitleStyle() {
  const int style = Comb_TitleStyle->currentIndex();
  ShowStyleControls(style);
  ShowStoredPage();
  // Style 0 writes the speed with a stay of 0, and style 1 writes the stay time with a speed of 0.
  // The values go to the page headers through WriteTitlePageHeaders; no conversion runs here.
  const ImfPageEntry entry = style == 0 ? SubtitleEntryFor(0, Comb_TitleSpeed->currentIndex(), 0)
                                        : SubtitleEntryFor(1, 0, SpinEdt_TitleShowTime->value());
  WriteTitlePageHeaders(folder_, ScreenNumber(screenIndex_), entry);
}

void SubtitlePanel::ApplyColourList(int colourMode) {
  QSignalBlocker block(Comb_TitleColor);
  // Mode 1 cuts the list to 红 alone and mode 2 restores all three colours. For example, [红,黄,绿] in
  // mode 1 loses 黄 and then 绿. [红] in mode 2 gains 绿 at index 1 and then 黄 before it, giving
  // [红,黄,绿]. Other modes leave the list as it is.
  if (colourMode == 1) {
    if (Comb_TitleColor->count() > 1 && Comb_TitleColor->itemText(1) == QStringLiteral("黄"))
      Comb_TitleColor->removeItem(1);
    if (Comb_TitleColor->count() > 1 && Comb_TitleColor->itemText(1) == QStringLiteral("绿"))
      Comb_TitleColor->removeItem(1);
  } else if (colourMode == 2) {
    if (Comb_TitleColor->itemText(2) != QStringLiteral("绿"))
      Comb_TitleColor->insertItem(1, QStringLiteral("绿"));
    if (Comb_TitleColor->itemText(1) != QStringLiteral("黄"))
      Comb_TitleColor->insertItem(1, QStringLiteral("黄"));
  }
  // When removals leave nothing selected, the first colour is chosen, so TextStyle reads a real
  // item.
  if (Comb_TitleColor->currentIndex() < 0) Comb_TitleColor->setCurrentIndex(0);
}

void SubtitlePanel::LoadTitleArea(int screenIndex) {
  // The index is stored first because SaveTitleText, ShowStoredPage and BitBtn5Click all take
  // their screen number from it.
  screenIndex_ = screenIndex;
  const TScreenRecord& r = doc_.Screen(screenIndex);
  TitleAreaFiles files;
  const bool read =
      GuardCommand(prompter_, [&] { files = LoadTitleAreaFiles(folder_, ScreenNumber(screenIndex)); });
  // A text that could not be read is not shown as an empty one the next key
  // would save over it: the edit stays read-only until a load succeeds.
  Edt_Title->setReadOnly(!read);
  if (!read) {
    QSignalBlocker block(Edt_Title);
    Edt_Title->clear();
    return;
  }
  // A page-file error is reported, but the text still loads.
  if (!files.imfError.empty()) ShowCommandError(prompter_, IoError(files.imfError));
  // Filling the panel is not a user's edit: no handler saves, converts or
  // raises SubtitleChanged. The text's own drawing and count still follow.
  {
    QSignalBlocker blockStyle(Comb_TitleStyle), blockSpeed(Comb_TitleSpeed), blockStay(SpinEdt_TitleShowTime);
    Edt_Title->setText(FromGbk(files.text));
    if (files.firstEntry) {
      displayMode_ = files.firstEntry->inEffect;
      if (files.StyleIndex() == 0) {
        Comb_TitleStyle->setCurrentIndex(0);
        // The value is clamped because the speed list only holds items 0 to 15.
        Comb_TitleSpeed->setCurrentIndex(std::min<int>(files.firstEntry->runSpeed, 15));
      } else {
        Comb_TitleStyle->setCurrentIndex(1);
        SpinEdt_TitleShowTime->setValue(files.firstEntry->stayTime);
      }
    }
  }
  // Called directly because setText with an unchanged text emits no textChanged, and the count and
  // preview must still match the new screen.
  Edt_TitleChange();
  // The controls now show what the file's first entry says; writing them
  // back would patch a file nobody changed (a style the controls cannot show,
  // entries behind the first that differ), so loading only shows.
  if (files.firstEntry) {
    ShowStyleControls(Comb_TitleStyle->currentIndex());
    GuardCommand(prompter_, [this] { ShowStoredPage(); });
  }
  ApplyColourList(r.ColourMode());
}

void SubtitlePanel::BitBtn5Click() {
  const int style = Comb_TitleStyle->currentIndex();
  emit viewRefreshRequested();
  const TScreenRecord r = doc_.Screen(screenIndex_);
  const int n = ScreenNumber(screenIndex_);
  const ImfPageEntry entry =
      SubtitleEntryFor(style, Comb_TitleSpeed->currentIndex(), SpinEdt_TitleShowTime->value());
  // Style 1 converts into static pages and any other style into scrolling ones. Both take the same
  // entry, built from the current controls.
  const SubtitleConversion c = style == 1
                                   ? ConvertSubtitleStatic(folder_, r, n, entry, TextGbk(), TextStyle())
                                   : ConvertSubtitleScroll(folder_, r, n, entry, TextGbk(), TextStyle());
  emit statusCleared();
  if (!c.message.empty()) prompter_.Inform("", c.message);
  // Reloads the area so the controls show what the conversion wrote, then asks the owner to
  // refresh after the conversion and to recheck the send controls.
  LoadTitleArea(screenIndex_);
  emit conversionFinished();
  emit titleSendControlsRequested();
}

void SubtitlePanel::Comb_TitleStyleChange() {
  GuardCommand(prompter_, [this] {
    emit viewRefreshRequested();
    ApplyTitleStyle();
    emit mainFileListRequested();
    // The area is reloaded after the headers are written, so the controls show the stored style. A
    // non-blank text is then converted again in the new style.
    LoadTitleArea(screenIndex_);
    emit conversionFinished();
    if (!TextIsBlank()) {
      BitBtn5Click();
      emit subtitleChanged();
    }
  });
}

void SubtitlePanel::Comb_TitleSpeedChange() {
  // A speed change only rewrites the headers and, unlike a stay-time change, raises no
  // subtitleChanged.
  GuardCommand(prompter_, [this] { ApplyTitleStyle(); });
}

void SubtitlePanel::SpinEdt_TitleShowTimeChange() {
  GuardCommand(prompter_, [this] { ApplyTitleStyle(); });
  // valueChanged also fires on setValue, but LoadTitleArea blocks it, and the constructor sets the
  // value before connecting.
  if (!TextIsBlank()) emit subtitleChanged();
}

void SubtitlePanel::Comb_FontChange() {
  if (TextIsBlank()) return;
  GuardCommand(prompter_, [this] { BitBtn5Click(); });
  emit subtitleChanged();
}

void SubtitlePanel::SpedBtn_TitleAddClick() {
  FileDialogRequest request;
  request.folder = (folder_.Dir() / WorkFiles::kDocumentsFolder).string();
  request.filters = {"文本文档(*.txt)", "Rich Text Format(*.rtf)", "Word文档(*.doc)"};
  const std::string path = prompter_.OpenFile(request);
  // A cancelled dialog imports nothing but still falls through to save and convert the text
  // already in the edit.
  if (!path.empty()) {
    const SubtitleFileImport imported = ImportSubtitleFile(path);
    switch (imported.status) {
      // A missing file asks for the main send controls, warns, and stops without saving or
      // converting.
      case SubtitleFileImport::Status::Missing:
        emit mainSendControlsRequested();
        prompter_.Warn(kHint, MissingFileMessage(path));
        return;
      case SubtitleFileImport::Status::Unreadable: prompter_.Warn(kHint, "找不到相应文件"); break;
      case SubtitleFileImport::Status::Nothing: break;
      case SubtitleFileImport::Status::Read:
        // setText redraws and counts through textChanged but does not save, so the save below is
        // needed.
        Edt_Title->setText(FromGbk(imported.import.text));
        if (!imported.import.warning.empty()) prompter_.Warn(kHint, imported.import.warning);
        break;
    }
  }
  if (TextIsBlank()) return;
  SaveTitleText();
  GuardCommand(prompter_, [this] { BitBtn5Click(); });
  emit subtitleChanged();
}

void SubtitlePanel::SpeedButton1Click() {
  FileDialogRequest request;
  request.filters = {"文本文档(*.txt)"};
  const std::string path = prompter_.SaveFile(request);
  if (path.empty()) return;
  GuardCommand(prompter_, [&] {
    const std::filesystem::path file(path);
    // The GBK bytes are written whole to the chosen file, through a WorkFolder opened on that
    // file's folder.
    WorkFolder(file.parent_path()).WriteWhole(file.filename().string(), TextGbk());
  });
}
