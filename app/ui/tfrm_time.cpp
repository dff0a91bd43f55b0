/*
 * Builds the clock and count-time tool window, a dock widget with three tabs (clock parts,
 * count-time target, glyph font) and a load-settings button, and turns edits of its controls into
 * changes of the main window's time areas. Most handlers follow one path: CurrentOf finds the
 * selected slot of the matching kind, the record in TimeAreaLabels is changed, the slot is
 * relabelled and Rewrite stores the areas. The constructor builds the tabs before FormCreate fills
 * them from the current screen and hands the link coordinator a glyph source; the window then
 * becomes the areas' font holder and gives that up in its destructor if it still holds it.
 * filling_ is raised while the window writes its own controls, so the position and target
 * handlers, which Qt also fires on programmatic changes, return early; the lists are wired to
 * activated, which only a user's choice raises.
 */
#include "app/ui/tfrm_time.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/ui/tfrm_main.h"
#include "editor/screen_document.h"
#include "editor/ui/time_area_labels.h"
#include "editor/ui/time_label.h"
#include "link/net_send_thread.h"
#include "link/ui/qt_link_coordinator.h"
#include "platform/command_guard.h"
#include "platform/gbk.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/ui/accessible_caption.h"
#include "tools/render/glyph_render.h"

namespace {

// kFullText is the warning RefuseWhenFull shows; kAddHint is the tooltip and accessible
// description of both the add and the delete button.
constexpr char kFullText[] = "最多只能添加8段时钟计时区域！";
constexpr char kAddHint[] = "添加一组计时区域（最多8组）";

// Sets the object name, read as Latin-1 and so meant to be ASCII, and the accessible name, then
// returns the same pointer so a widget can be built, named and stored in one expression.
template <class W>
W* Named(W* w, const char* objectName, const QString& caption) {
  w->setObjectName(QString::fromLatin1(objectName));
  w->setAccessibleName(caption);
  return w;
}

// The label is made the buddy of the control it names, which ties the two together for focus and
// accessibility.
QLabel* Caption(const char* text, QWidget* buddy) {
  auto* l = new QLabel(QString::fromUtf8(text));
  l->setBuddy(buddy);
  return l;
}

// The range is left at the spin box default here; FormCreate sets it from the screen size and
// ShowPlace from the selected area's limits. The callers step X by 8 and Y by 1.
QSpinBox* PositionEdit(const char* name, const char* caption, int step) {
  auto* e = Named(new QSpinBox, name, QString::fromUtf8(caption));
  e->setSingleStep(step);
  e->setStyleSheet(QStringLiteral("background: black; color: aqua;"));
  return e;
}

// The group "坐标位置" of a tab: X and Y of the selected area.
QGroupBox* PlaceGroup(QSpinBox* x, QSpinBox* y) {
  auto* place = new QGroupBox(QStringLiteral("坐标位置"));
  auto* pg = new QGridLayout(place);
  pg->addWidget(Caption("X:", x), 0, 0);
  pg->addWidget(x, 0, 1);
  pg->addWidget(Caption("Y:", y), 1, 0);
  pg->addWidget(y, 1, 1);
  return place;
}

// Each colour item shows its swatch before its name.
class ColourSwatchDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the item itself: the highlight or base colour over the whole row, a swatch box from 2
  // px to 38 px in, then the item text from 42 px in. The swatch colour is picked by row, clamped
  // to 0..2, so row 5 gets the third colour and rows past the third all share it. initStyleOption
  // copies the model's text into o, which is drawn.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    static const QColor kSwatch[] = {QColor(0xFF0000), QColor(0x00FF00), QColor(0xFFFF00)};
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QRect r = option.rect;
    p->save();
    p->fillRect(r,
                option.state & QStyle::State_Selected ? option.palette.highlight() : option.palette.base());
    p->setPen(Qt::black);
    p->setBrush(kSwatch[std::clamp(index.row(), 0, 2)]);
    p->drawRect(QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + 38, r.bottom() - 2)));
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QRect(r.left() + 42, r.top() + 1, r.width() - 42, r.height() - 1), Qt::AlignVCenter, o.text);
    p->restore();
  }
};

// Black with aqua text; white with black text from the moment its list
// opens until the focus leaves it.
class ColourComboBox final : public QComboBox {
 public:
  // white_ starts true so that this first Colour(false) is not skipped by the early return and the
  // black style is really applied.
  ColourComboBox() { Colour(false); }
  // Turns white before the list opens, so the list appears in the white style from its first
  // frame.
  void showPopup() override {
    Colour(true);
    QComboBox::showPopup();
  }

 protected:
  // The visibility test covers a focus loss that arrives with another reason while the list is
  // still shown; either way the list stays white.
  void focusOutEvent(QFocusEvent* event) override {
    // The open list takes the focus while it is open; that is not leaving.
    if (event->reason() != Qt::PopupFocusReason && !view()->isVisible()) Colour(false);
    QComboBox::focusOutEvent(event);
  }

 private:
  // Returns early when the colour is already right, so repeated focus events do not reset the
  // style sheet each time. The white sheet also styles QAbstractItemView, which is what makes the
  // open list white.
  void Colour(bool white) {
    if (white == white_) return;
    white_ = white;
    setStyleSheet(white ? QStringLiteral("QComboBox, QAbstractItemView { background: white; color: black; }")
                        : QStringLiteral("QComboBox { background: black; color: aqua; }"));
  }
  bool white_ = true;
};

// The delegate is parented to the combo box and is deleted with it.
QComboBox* ColourList(const char* name) {
  auto* c = Named(new ColourComboBox, name, QStringLiteral("颜色"));
  c->setItemDelegate(new ColourSwatchDelegate(c));
  return c;
}

// Clears and refills the items from TimeColourItems for the screen's colour mode, then selects the
// first one; nothing is selected between the clear and that call.
void FillColours(QComboBox* c, int colourMode) {
  c->clear();
  for (const std::string& item : TimeColourItems(colourMode)) c->addItem(FromUtf8(item));
  c->setCurrentIndex(0);
}

// A click leaves the cursor inside a section of a date or time edit with
// nothing selected, and a digit typed there makes the section longer than
// its field and is refused. The section clicked is selected, as Tab selects
// the first one, so digits overtype it: the first section as the later ones.
class SelectSectionOnClick final : public QObject {
 public:
  // The filter is parented to the edit, so it lives exactly as long as the edit; it watches the
  // edit's inner line edit, and nothing is installed when the edit has none.
  explicit SelectSectionOnClick(QDateTimeEdit* edit) : QObject(edit), edit_(edit) {
    if (QLineEdit* line = edit->findChild<QLineEdit*>()) line->installEventFilter(this);
  }
  // Always returns false so the release still reaches the line edit. It acts only on a left-button
  // release with no text selected, so a selection the user dragged out is kept.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      auto* line = static_cast<QLineEdit*>(watched);
      if (!line->hasSelectedText() && edit_->currentSection() != QDateTimeEdit::NoSection)
        edit_->setSelectedSection(edit_->currentSection());
    }
    return false;
  }

 private:
  QDateTimeEdit* edit_;
};

// Copies the calendar fields of a LocalDateTime into the Qt date and time the target edits take.
QDate DateOf(const LocalDateTime& t) {
  return QDate(t.year, t.month, t.day);
}
QTime TimeOf(const LocalDateTime& t) {
  return QTime(t.hour, t.minute, t.second);
}

}  // namespace

// main.TimeAreas is dereferenced here, so the main window must have built its time areas before it
// opens this window.
TFrm_Time::TFrm_Time(TFrm_Main& main, const WorkFolder& folder, Prompter& prompter, QWidget* parent)
    : QDockWidget(parent), main_(main), areas_(*main.TimeAreas), folder_(folder), prompter_(prompter) {
  setObjectName(QStringLiteral("Frm_Time"));
  setWindowTitle(QStringLiteral("时钟计时设置"));
  setAccessibleName(windowTitle());
  setFont(QFont(QStringLiteral("宋体"), -1));
  // Docked at either side of the screen view; the main window keeps its
  // height, so the top and bottom are no place for it.
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  // It can be closed, moved and floated, which is why Escape in keyPressEvent can close it while
  // floating too.
  setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  PageControl1 = Named(new QTabWidget, "PageControl1", QStringLiteral("时钟计时设置"));
  TabSheet1 = BuildClockTab();
  TabSheet2 = BuildCountTab();
  TabSheet3 = BuildGlyphTab();
  PageControl1->addTab(TabSheet1, QStringLiteral("时钟"));
  PageControl1->addTab(TabSheet2, QStringLiteral("计时"));
  PageControl1->addTab(TabSheet3, QStringLiteral("字模"));
  layout->addWidget(PageControl1);
  BitBtn_Send = Named(new QPushButton(QStringLiteral("加载设置")), "BitBtn_Send", QStringLiteral("加载设置"));
  layout->addWidget(BitBtn_Send);
  setWidget(body);
  connect(BitBtn_Send, &QPushButton::clicked, this, [this] { BitBtn_SendClick(); });
  // Selecting a time label shows that area's settings; a resized label is kept inside its limits
  // by LabelResized.
  connect(&areas_, &TimeAreaLabels::areaSelected, this, &TFrm_Time::ShowTimeAreaSettings);
  connect(&areas_, &TimeAreaLabels::labelResized, this, &TFrm_Time::LabelResized);
  // FormCreate runs after all three tabs exist, since it fills their controls.
  FormCreate();
  areas_.SetFontHolder(this);
}

// The holder is cleared only when it is still this window, so a holder set since then is left in
// place.
TFrm_Time::~TFrm_Time() {
  if (areas_.FontHolder() == this) areas_.SetFontHolder(nullptr);
}

void TFrm_Time::keyPressEvent(QKeyEvent* event) {
  // Escape closes the tool window, docked or floating, as its close button
  // does; an open list or popup takes the key before it gets here.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QDockWidget::keyPressEvent(event);
}

// Each part gets a check box and a format list in its own grid row. The list stays disabled until
// the part is checked or the selected area shows that part. `which` is captured by value, so each
// connection keeps its own part.
QWidget* TFrm_Time::BuildClockTab() {
  auto* tab = new QWidget;
  auto* g = new QGridLayout(tab);
  auto part = [&](QCheckBox*& box, QComboBox*& list, const char* boxName, const char* listName,
                  const char* caption, ClockPart which, int row) {
    box = Named(new QCheckBox(QString::fromUtf8(caption)), boxName, QString::fromUtf8(caption));
    list = Named(new QComboBox, listName, QString::fromUtf8(caption) + QStringLiteral("格式"));
    list->setEnabled(false);
    g->addWidget(box, row, 0);
    g->addWidget(list, row, 1);
    // Its caption on screen is the check box's text.
    NameByCaption(list, list->accessibleName());
    connect(box, &QCheckBox::clicked, this,
            [this, which] { GuardCommand(prompter_, [&] { CheckBoxClick(which); }); });
    // activated is raised only by a user's choice, so FormCreate and ShowTimeAreaSettings can set
    // the list without running ComboBoxPartChange.
    connect(list, &QComboBox::activated, this,
            [this, which] { GuardCommand(prompter_, [&] { ComboBoxPartChange(which); }); });
  };
  part(CheckBox_Day, ComboBox_Day, "CheckBox_Day", "ComboBox_Day", "日期", ClockPart::Day, 0);
  part(CheckBox_Week, ComboBox_Week, "CheckBox_Week", "ComboBox_Week", "星期", ClockPart::Week, 1);
  part(CheckBox_Hour, ComboBox_Hour, "CheckBox_Hour", "ComboBox_Hour", "时间", ClockPart::Hour, 2);
  Comb_TimeColor = ColourList("Comb_TimeColor");
  g->addWidget(Caption("颜色", Comb_TimeColor), 3, 0);
  g->addWidget(Comb_TimeColor, 3, 1);
  SpEdt_X = PositionEdit("SpEdt_X", "X:", 8);
  SpEdt_Y = PositionEdit("SpEdt_Y", "Y:", 1);
  g->addWidget(PlaceGroup(SpEdt_X, SpEdt_Y), 4, 0, 1, 2);
  connect(Comb_TimeColor, &QComboBox::activated, this,
          [this] { GuardCommand(prompter_, [&] { Comb_TimeColorChange(); }); });
  // valueChanged also fires on setValue and on clamping by setRange, which is why PositionChange
  // returns while filling_ is up.
  for (QSpinBox* e : {SpEdt_X, SpEdt_Y})
    connect(e, &QSpinBox::valueChanged, this,
            [this] { GuardCommand(prompter_, [&] { PositionChange(false); }); });
  return tab;
}

QWidget* TFrm_Time::BuildCountTab() {
  auto* tab = new QWidget;
  auto* g = new QGridLayout(tab);
  // The target date is limited to 1980-01-01 through 2079-12-31; the time edit keeps its default
  // range.
  DateTime_Rockon = Named(new QDateEdit, "DateTime_Rockon", QStringLiteral("目标日期"));
  DateTime_Rockon->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  DateTime_Rockon->setDateRange(QDate(1980, 1, 1), QDate(2079, 12, 31));
  DateTime_Rockon2 = Named(new QTimeEdit, "DateTime_Rockon2", QStringLiteral("目标时间"));
  DateTime_Rockon2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  // Each filter is parented to its edit, so the bare new owns nothing further here.
  for (QDateTimeEdit* e :
       {static_cast<QDateTimeEdit*>(DateTime_Rockon), static_cast<QDateTimeEdit*>(DateTime_Rockon2)})
    new SelectSectionOnClick(e);
  g->addWidget(Caption("目标日期", DateTime_Rockon), 0, 0);
  g->addWidget(DateTime_Rockon, 0, 1);
  g->addWidget(Caption("目标时间", DateTime_Rockon2), 1, 0);
  g->addWidget(DateTime_Rockon2, 1, 1);
  BitBtn_Rockon = Named(new QPushButton(QStringLiteral("添加")), "BitBtn_Rockon", QStringLiteral("添加"));
  BitBtn_DelRockon =
      Named(new QPushButton(QStringLiteral("删除")), "BitBtn_DelRockon", QStringLiteral("删除"));
  for (QPushButton* b : {BitBtn_Rockon, BitBtn_DelRockon}) {
    b->setToolTip(QString::fromUtf8(kAddHint));
    b->setAccessibleDescription(QString::fromUtf8(kAddHint));
  }
  g->addWidget(BitBtn_Rockon, 2, 0);
  g->addWidget(BitBtn_DelRockon, 2, 1);
  auto* units = new QGroupBox(QStringLiteral("显示格式"));
  auto* ul = new QGridLayout(units);
  // Lays the radios out three to a row: index 4 gives row 4 / 3 = 1 and column 4 % 3 = 1. All five
  // share the group box, so checking one unchecks the others.
  auto radio = [&](const char* name, const char* caption, int at) {
    auto* r = Named(new QRadioButton(QString::fromUtf8(caption)), name, QString::fromUtf8(caption));
    ul->addWidget(r, at / 3, at % 3);
    connect(r, &QRadioButton::clicked, this, [this] { GuardCommand(prompter_, [&] { RadioUnitClick(); }); });
    return r;
  };
  Radio_Second = radio("Radio_Second", "秒", 0);
  Radio_Minute = radio("Radio_Minute", "分钟", 1);
  Radio_Hour = radio("Radio_Hour", "小时", 2);
  Radio_Day = radio("Radio_Day", "天", 3);
  Radio_Week = radio("Radio_Week", "周", 4);
  // Hour is checked from the start, matching the unit ShowTimeAreaSettings falls back to.
  Radio_Hour->setChecked(true);
  g->addWidget(units, 3, 0, 1, 2);
  Comb_RockonColor = ColourList("Comb_RockonColor");
  g->addWidget(Caption("颜色", Comb_RockonColor), 4, 0);
  g->addWidget(Comb_RockonColor, 4, 1);
  SpEdt_X2 = PositionEdit("SpEdt_X2", "X:", 8);
  SpEdt_Y2 = PositionEdit("SpEdt_Y2", "Y:", 1);
  g->addWidget(PlaceGroup(SpEdt_X2, SpEdt_Y2), 5, 0, 1, 2);
  connect(BitBtn_Rockon, &QPushButton::clicked, this,
          [this] { GuardCommand(prompter_, [&] { BitBtn_RockonClick(); }); });
  connect(BitBtn_DelRockon, &QPushButton::clicked, this,
          [this] { GuardCommand(prompter_, [&] { BitBtn_DelRockonClick(); }); });
  // Both edits feed one handler, since Target reads the date from one and the time from the other;
  // these signals also fire on programmatic sets, which DateTime_RockonChange skips while filling_
  // is up.
  connect(DateTime_Rockon, &QDateEdit::dateChanged, this,
          [this] { GuardCommand(prompter_, [&] { DateTime_RockonChange(); }); });
  connect(DateTime_Rockon2, &QTimeEdit::timeChanged, this,
          [this] { GuardCommand(prompter_, [&] { DateTime_RockonChange(); }); });
  connect(Comb_RockonColor, &QComboBox::activated, this,
          [this] { GuardCommand(prompter_, [&] { Comb_RockonColorChange(); }); });
  for (QSpinBox* e : {SpEdt_X2, SpEdt_Y2})
    connect(e, &QSpinBox::valueChanged, this,
            [this] { GuardCommand(prompter_, [&] { PositionChange(true); }); });
  return tab;
}

QWidget* TFrm_Time::BuildGlyphTab() {
  auto* tab = new QWidget;
  auto* g = new QGridLayout(tab);
  auto* fontBox = new QGroupBox(QStringLiteral("字体"));
  auto* fl = new QGridLayout(fontBox);
  // A plain list, not a font list: it keeps the name as stored ("宋体") where
  // a substitute face draws it, so SignTime<N> names what the user chose.
  Comb_Font = Named(new QComboBox, "Comb_Font", QStringLiteral("字体"));
  Comb_Font->setEditable(true);
  Comb_FontSize = Named(new QComboBox, "Comb_FontSize", QStringLiteral("字号"));
  // The size list offers only these four sizes; ShowGlyphFont selects a stored size only when it
  // is one of them.
  for (const char* s : {"12", "18", "24", "48"}) Comb_FontSize->addItem(QString::fromLatin1(s));
  fl->addWidget(Comb_Font, 0, 0);
  fl->addWidget(Comb_FontSize, 0, 1);
  // Both lie under the group's one title, "字体".
  NameByCaption(Comb_Font, Comb_Font->accessibleName());
  NameByCaption(Comb_FontSize, Comb_FontSize->accessibleName());
  g->addWidget(fontBox, 0, 0, 1, 3);
  Button1 = Named(new QPushButton(QStringLiteral("下载字模")), "Button1", QStringLiteral("下载字模"));
  g->addWidget(Button1, 1, 0, 1, 3);
  edt_IPDelay = Named(new QComboBox, "edt_IPDelay", QStringLiteral("发送延时"));
  edt_IPDelay->setEditable(true);
  // The delay list is editable, so any text may be typed; 100 is the starting choice.
  for (const char* s : {"100", "150", "200"}) edt_IPDelay->addItem(QString::fromLatin1(s));
  edt_IPDelay->setCurrentText(QStringLiteral("100"));
  Label9 = Caption("发送延时", edt_IPDelay);
  Label9->setObjectName(QStringLiteral("Label9"));
  // In an editable combo box the inner line edit is what takes the focus, so it carries the
  // caption of Label9.
  edt_IPDelay->lineEdit()->setAccessibleName(Label9->text());
  Label10 = new QLabel(QStringLiteral("ms"));
  Label10->setObjectName(QStringLiteral("Label10"));
  g->addWidget(Label9, 2, 0);
  g->addWidget(edt_IPDelay, 2, 1);
  g->addWidget(Label10, 2, 2);
  connect(Comb_Font, &QComboBox::activated, this, [this] { Comb_FontClick(); });
  connect(Comb_FontSize, &QComboBox::activated, this, [this] { Comb_FontSizeClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { GuardCommand(prompter_, [&] { Button1Click(); }); });
  // The delay is read before each pause of a running download; a text that
  // is no whole number keeps the last good value.
  connect(edt_IPDelay, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // glyphDelay_ is still null when setCurrentText above raises this signal during construction,
    // so that change is ignored; FormCreate then builds the value from the current text.
    if (glyphDelay_) glyphDelay_->store(GlyphDelayFromText(ToUtf8(text), glyphDelay_->load()));
  });
  return tab;
}

// The document's screen index is 0-based and the request numbers are 1-based: index 0 gives screen
// 1.
int TFrm_Time::ScreenNumber() const {
  return main_.Document().CurrentScreenIndex + 1;
}

void TFrm_Time::FormCreate() {
  const ScreenDocument& doc = main_.Document();
  const TScreenRecord& screen = doc.Screen(doc.CurrentScreenIndex);
  // Raised for the whole fill so the range and value changes below do not reach the position and
  // target handlers.
  filling_ = true;
  QStringList families = QFontDatabase::families();
  // The stored default name is put at the front when the system does not list it, so it can still
  // be shown and chosen.
  if (!families.contains(QStringLiteral("宋体"))) families.prepend(QStringLiteral("宋体"));
  Comb_Font->addItems(families);
  Comb_Font->setCurrentText(QStringLiteral("宋体"));
  Comb_FontSize->setCurrentIndex(0);
  // The starting ranges span the screen's main area; std::max keeps a negative size from giving an
  // inverted range, so it becomes 0..0.
  for (QSpinBox* e : {SpEdt_X, SpEdt_X2}) e->setRange(0, std::max(0, screen.MainWidth()));
  for (QSpinBox* e : {SpEdt_Y, SpEdt_Y2}) e->setRange(0, std::max(0, screen.MainHeight()));
  // The target edits start at the areas' current time, the clock the main window gave them.
  const LocalDateTime now = areas_.Now();
  DateTime_Rockon->setDate(DateOf(now));
  DateTime_Rockon2->setTime(TimeOf(now));
  const ClockStyleLists styles = ClockStyleItems(now);
  auto fill = [](QComboBox* c, const auto& items) {
    c->clear();
    for (const std::string& s : items) c->addItem(FromUtf8(s));
    c->setCurrentIndex(0);
  };
  fill(ComboBox_Day, styles.day);
  fill(ComboBox_Week, styles.week);
  fill(ComboBox_Hour, styles.hour);
  FillColours(Comb_TimeColor, screen.ColourMode());
  FillColours(Comb_RockonColor, screen.ColourMode());
  // The send delay only shows for a screen of model 4 on network communication.
  const bool showDelay = screen.Model() == 4 && screen.CommType() == kCommNetwork;
  for (QWidget* w :
       {static_cast<QWidget*>(Label9), static_cast<QWidget*>(edt_IPDelay), static_cast<QWidget*>(Label10)})
    w->setVisible(showDelay);
  filling_ = false;
  // Built after the fill from the list's text, with 100 when that text is no whole number. The
  // shared atomic goes into every download, so a running download keeps it even after the window
  // is gone, and later edits of the list reach it.
  glyphDelay_ =
      std::make_shared<std::atomic<int>>(GlyphDelayFromText(ToUtf8(edt_IPDelay->currentText()), 100));
  if (QtLinkCoordinator* link = main_.Link()) {
    // Rendered when the download starts, on this thread: the transfer
    // thread gets bytes and never the window.
    // Once the window is gone there is no font to render: the download is
    // refused for want of cells, the window is never touched.
    link->SetGlyphSource([self = QPointer<TFrm_Time>(this)] {
      GlyphDownload d;
      if (!self) return d;
      TFrm_Time* w = self.data();
      d.size = w->Comb_FontSize->currentText().trimmed().toInt();
      const QString font = w->Comb_Font->currentText().trimmed();
      if (GlyphSizesFor(d.size))
        for (int i = 0; i < kGlyphCells; ++i) d.cells.push_back(GlyphCellOf(i, font, d.size));
      d.delayMs = w->glyphDelay_;
      return d;
    });
  }
}

// Shows a font read from SignTime<N>: the GBK name is decoded and applied unless empty, and the
// size is selected only when it is one of the list's items, otherwise the current size stays.
void TFrm_Time::ShowGlyphFont(const SignTimeFont& f) {
  filling_ = true;
  const QString name = FromGbk(f.name);
  if (!name.isEmpty()) Comb_Font->setCurrentText(name);
  const int size = Comb_FontSize->findText(QString::number(f.size));
  if (size >= 0) Comb_FontSize->setCurrentIndex(size);
  filling_ = false;
}

// The font as SignTime<N> stores it: the name GBK-encoded and the size as a whole number, 0 when
// the text is none.
SignTimeFont TFrm_Time::GlyphFont() const {
  return SignTimeFont{ToGbk(Comb_Font->currentText().trimmed()),
                      Comb_FontSize->currentText().trimmed().toInt()};
}

// Uses the spin boxes of the area's kind and narrows their range to the area's limits before
// setting the value, so the value is not clamped to an old range. The caller's filling_ is saved
// and restored, so this works inside or outside a fill.
void TFrm_Time::ShowPlace(int slot) {
  if (!areas_.Label(slot)) return;
  TTimeAreaRecord& r = areas_.Area(slot);
  QSpinBox* x = r.IsCountTime() ? SpEdt_X2 : SpEdt_X;
  QSpinBox* y = r.IsCountTime() ? SpEdt_Y2 : SpEdt_Y;
  const TimeAreaLimits lim = areas_.LimitsOf(slot);
  const bool filling = filling_;
  filling_ = true;
  x->setRange(LeastX(lim), MostX(lim));
  y->setRange(LeastY(lim), MostY(lim));
  x->setValue(r.X());
  y->setValue(r.Y());
  filling_ = filling;
}

// Moves an area back inside its limits, for example after its label grew. Nothing is written when
// HeldToLimits leaves both coordinates as they were; otherwise the label is relabelled with its
// own text to move it, and the areas are rewritten.
void TFrm_Time::HoldPlace(int slot) {
  if (!areas_.Label(slot)) return;
  TTimeAreaRecord& r = areas_.Area(slot);
  const auto [x, y] = HeldToLimits(r.X(), r.Y(), areas_.LimitsOf(slot));
  if (x == r.X() && y == r.Y()) return;
  r.SetX(x);
  r.SetY(y);
  areas_.Relabel(slot, ToUtf8(areas_.Label(slot)->text()));
  areas_.Rewrite();
}

// The spin boxes are refreshed only when the resized slot is the one selected; other slots just
// get held in place.
void TFrm_Time::LabelResized(int slot) {
  HoldPlace(slot);
  if (slot == areas_.CurrentTimeArea()) ShowPlace(slot);
}

// Any part other than Day or Week maps to the Hour controls; ListOf below maps the same way.
QCheckBox* TFrm_Time::BoxOf(ClockPart part) const {
  return part == ClockPart::Day ? CheckBox_Day : part == ClockPart::Week ? CheckBox_Week : CheckBox_Hour;
}
QComboBox* TFrm_Time::ListOf(ClockPart part) const {
  return part == ClockPart::Day ? ComboBox_Day : part == ClockPart::Week ? ComboBox_Week : ComboBox_Hour;
}

// Returns None only when no radio is checked; Hour is checked when the tab is built.
CountUnit TFrm_Time::ChosenUnit() const {
  if (Radio_Second->isChecked()) return CountUnit::Second;
  if (Radio_Minute->isChecked()) return CountUnit::Minute;
  if (Radio_Hour->isChecked()) return CountUnit::Hour;
  if (Radio_Day->isChecked()) return CountUnit::Day;
  if (Radio_Week->isChecked()) return CountUnit::Week;
  return CountUnit::None;
}

// Joins the date edit's day and the time edit's time into one local moment.
LocalDateTime TFrm_Time::Target() const {
  const QDate d = DateTime_Rockon->date();
  const QTime t = DateTime_Rockon2->time();
  return LocalDateTime::Of(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// The selected slot when it has a label of the wanted kind, a non-zero TimeMode meaning count
// time, and 0 otherwise. A selected clock in slot 3 asked for with countTime true gives 0, so
// count-time handlers leave clocks alone.
int TFrm_Time::CurrentOf(bool countTime) const {
  const int slot = areas_.CurrentTimeArea();
  const TTimeLabel* label = areas_.Label(slot);
  if (!label || (label->TimeMode() != 0) != countTime) return 0;
  return slot;
}

// The first slot from 1 up that is neither used in the records nor labelled; 0 when every slot is
// taken, which is never a valid slot.
int TFrm_Time::FreeSlot() const {
  for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot)
    if (!areas_.Slots()[slot].Used() && !areas_.Label(slot)) return slot;
  return 0;
}

// Refuses when the area count has reached the slot count or no slot is free. On refusal it selects
// slot 1, warns with kFullText, and returns true so the caller adds nothing.
bool TFrm_Time::RefuseWhenFull() {
  if (areas_.TimeAreaCount() < kTimeAreaSlotCount && FreeSlot() != 0) return false;
  areas_.SetCurrentTimeArea(1);
  prompter_.Warn("提醒", kFullText);
  return true;
}

// Ignores anything that is not a labelled slot. The colour item is clamped to the list's last
// item, so a code past the list shows the last colour. The target edits change only when the
// record has a moment, and any unit not listed shows as hours.
void TFrm_Time::ShowTimeAreaSettings(int slot) {
  if (!TimeAreaSlots::IsSlot(slot) || !areas_.Label(slot)) return;
  const TTimeAreaRecord& r = areas_.Slots()[slot];
  filling_ = true;
  if (r.IsCountTime()) {
    PageControl1->setCurrentWidget(TabSheet2);
    Comb_RockonColor->setCurrentIndex(
        std::min(TimeAreaColourItem(r.Colour()), Comb_RockonColor->count() - 1));
    if (const auto t = r.Moment()) {
      DateTime_Rockon->setDate(DateOf(*t));
      DateTime_Rockon2->setTime(TimeOf(*t));
    }
    switch (r.Unit()) {
      case CountUnit::Second: Radio_Second->setChecked(true); break;
      case CountUnit::Minute: Radio_Minute->setChecked(true); break;
      case CountUnit::Day: Radio_Day->setChecked(true); break;
      case CountUnit::Week: Radio_Week->setChecked(true); break;
      default: Radio_Hour->setChecked(true); break;
    }
  } else {
    PageControl1->setCurrentWidget(TabSheet1);
    Comb_TimeColor->setCurrentIndex(std::min(TimeAreaColourItem(r.Colour()), Comb_TimeColor->count() - 1));
    // Only the parts this area shows can be restyled.
    for (ClockPart part : {ClockPart::Day, ClockPart::Week, ClockPart::Hour}) {
      const int item = ClockPartItem(r, part);
      ListOf(part)->setEnabled(item >= 0);
      if (item >= 0) {
        ListOf(part)->setCurrentIndex(item);
        BoxOf(part)->setChecked(true);
      }
    }
  }
  // Cleared before ShowPlace, which raises and restores its own flag.
  filling_ = false;
  ShowPlace(slot);
}

// Checking a part first looks for a clock area that already has a format for it and selects that
// one. Otherwise a new area goes into the first free slot with the current colour, position and
// time. AddTimeArea must store it before Area(slot) is given the part's format, the caption and a
// rewrite; it is then held inside its limits and shown.
void TFrm_Time::CheckBoxClick(ClockPart part) {
  const TimeFormatByte byte = PartFormatByte(part);
  QCheckBox* box = BoxOf(part);
  QComboBox* list = ListOf(part);
  if (box->isChecked()) {
    // The area of this part may exist already: it is shown, not doubled.
    for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot) {
      const TTimeAreaRecord& r = areas_.Slots()[slot];
      if (r.Used() && !r.IsCountTime() && r.Format(byte) != 0 && areas_.Label(slot)) {
        areas_.SetCurrentTimeArea(slot);
        areas_.SelectTimeLabel(slot);
        return;
      }
    }
    // When full, the click is undone so the box and list do not claim a part that was never added.
    if (RefuseWhenFull()) {
      box->setChecked(false);
      list->setEnabled(false);
      return;
    }
    const int slot = FreeSlot();
    TimeAreaRequest q;
    q.screenNumber = ScreenNumber();
    q.areaIndex = slot;
    q.countTime = false;
    // std::max turns an empty list's -1 into item 0.
    q.colourItem = std::max(0, Comb_TimeColor->currentIndex());
    q.x = SpEdt_X->value();
    q.y = SpEdt_Y->value();
    q.moment = areas_.Now();
    list->setEnabled(true);
    const std::string caption = ToUtf8(list->currentText());
    main_.AddTimeArea(q, caption);
    SetClockPartFormats(areas_.Area(slot), part, list->currentIndex());
    areas_.Relabel(slot, caption);
    areas_.Rewrite();
    areas_.SelectTimeLabel(slot);
    HoldPlace(slot);
    ShowTimeAreaSettings(slot);
    return;
  }
  // Unchecked: the first clock area showing this part goes. The count is
  // recounted from the slots by the rewrite, so it never runs below 0.
  list->setEnabled(false);
  for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot) {
    const TTimeAreaRecord& r = areas_.Slots()[slot];
    if (r.Used() && !r.IsCountTime() && r.Format(byte) != 0 && areas_.Label(slot)) {
      areas_.RemoveArea(slot);
      areas_.SelectTimeLabel(areas_.CurrentTimeArea());
      return;
    }
  }
  areas_.Rewrite();
}

// Changes the format of the selected clock area only. With the part's box unchecked the format is
// left alone and the label is relabelled with an empty caption.
void TFrm_Time::ComboBoxPartChange(ClockPart part) {
  const int slot = CurrentOf(false);
  if (!slot) return;
  QComboBox* list = ListOf(part);
  std::string caption;
  if (BoxOf(part)->isChecked()) {
    caption = ToUtf8(list->currentText());
    SetClockPartFormats(areas_.Area(slot), part, list->currentIndex());
  }
  areas_.Relabel(slot, caption);
  areas_.Rewrite();
}

// The list index is turned into the colour code the record keeps; the relabel with the label's own
// text redraws it in the new colour.
void TFrm_Time::Comb_TimeColorChange() {
  const int slot = CurrentOf(false);
  if (!slot) return;
  areas_.Area(slot).SetColour(TimeAreaColourCode(Comb_TimeColor->currentIndex()));
  areas_.Relabel(slot, ToUtf8(areas_.Label(slot)->text()));
  areas_.Rewrite();
}

// The same as the clock colour, for the selected count-time area.
void TFrm_Time::Comb_RockonColorChange() {
  const int slot = CurrentOf(true);
  if (!slot) return;
  areas_.Area(slot).SetColour(TimeAreaColourCode(Comb_RockonColor->currentIndex()));
  areas_.Relabel(slot, ToUtf8(areas_.Label(slot)->text()));
  areas_.Rewrite();
}

// Skipped during a fill. Both X and Y are written from the spin boxes of the given kind, whichever
// of the two changed.
void TFrm_Time::PositionChange(bool countTime) {
  if (filling_) return;
  const int slot = CurrentOf(countTime);
  if (!slot) return;
  TTimeAreaRecord& r = areas_.Area(slot);
  r.SetX(countTime ? SpEdt_X2->value() : SpEdt_X->value());
  r.SetY(countTime ? SpEdt_Y2->value() : SpEdt_Y->value());
  areas_.Relabel(slot, ToUtf8(areas_.Label(slot)->text()));
  areas_.Rewrite();
}

// Adds a count-time area in the first free slot from the count tab's unit, colour, position and
// target; no caption is passed. The new area is then held inside its limits and its settings
// shown.
void TFrm_Time::BitBtn_RockonClick() {
  if (RefuseWhenFull()) return;
  const int slot = FreeSlot();
  TimeAreaRequest q;
  q.screenNumber = ScreenNumber();
  q.areaIndex = slot;
  q.countTime = true;
  q.unit = ChosenUnit();
  q.colourItem = std::max(0, Comb_RockonColor->currentIndex());
  q.x = SpEdt_X2->value();
  q.y = SpEdt_Y2->value();
  q.moment = Target();
  main_.AddTimeArea(q, {});
  HoldPlace(slot);
  ShowTimeAreaSettings(slot);
  areas_.SelectTimeLabel(areas_.CurrentTimeArea());
}

void TFrm_Time::BitBtn_DelRockonClick() {
  // Only a selected count-time area goes; a selected clock stays.
  const int slot = CurrentOf(true);
  // With no count-time area selected nothing is removed and the areas are only rewritten; either
  // way the current selection is shown again.
  if (slot)
    areas_.RemoveArea(slot);
  else
    areas_.Rewrite();
  areas_.SelectTimeLabel(areas_.CurrentTimeArea());
}

// Skipped during a fill. The caption and mode are worked out from the record's unit, the current
// time and the new target; the target is stored before the rewrite.
void TFrm_Time::DateTime_RockonChange() {
  if (filling_) return;
  const int slot = CurrentOf(true);
  if (!slot) return;
  TTimeAreaRecord& r = areas_.Area(slot);
  const LocalDateTime target = Target();
  const CountCaption c = CountTimeCaption(r.Unit(), areas_.Now(), target);
  r.SetMode(c.mode);
  r.SetMoment(target);
  areas_.Relabel(slot, c.text);
  areas_.Rewrite();
}

// Counts to the record's stored moment, falling back to the edits' target when the record has
// none.
void TFrm_Time::RadioUnitClick() {
  const int slot = CurrentOf(true);
  if (!slot) return;
  TTimeAreaRecord& r = areas_.Area(slot);
  // The card counts in the record's unit: the label alone would lie.
  SetCountUnit(r, ChosenUnit());
  const auto target = r.Moment();
  const CountCaption c = CountTimeCaption(ChosenUnit(), areas_.Now(), target ? *target : Target());
  r.SetMode(c.mode);
  areas_.Relabel(slot, c.text);
  areas_.Rewrite();
}

// The areas apply the font of their font holder, which this window became at construction.
void TFrm_Time::Comb_FontClick() {
  areas_.ApplyFont();
}

void TFrm_Time::Comb_FontSizeClick() {
  areas_.ApplyFont();
}

// The size is GlyphFont's whole number, while the file name takes the size list's text as typed:
// size "24" sends the file named "Code-24" to the current screen.
void TFrm_Time::Button1Click() {
  const int size = GlyphFont().size;
  // A file error here ends the download before anything is sent.
  BuildFontMatrixFile(folder_, Comb_Font->currentText().trimmed(), size);
  // SignTime<N> names the font just sent, areas or not.
  areas_.Rewrite();
  const int index = main_.Document().CurrentScreenIndex;
  main_.SendGlyphData("Code-" + ToUtf8(Comb_FontSize->currentText().trimmed()),
                      main_.Document().Screen(index), index);
}

// Loading the settings is the main window's N27Click.
void TFrm_Time::BitBtn_SendClick() {
  main_.N27Click();
}
