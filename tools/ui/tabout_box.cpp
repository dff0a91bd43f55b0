/*
 * Builds the fixed-size About dialog: a raised panel holding a drawn dot-matrix logo, the name and
 * version labels, and a flat, link-styled button that shows the web address. Logo() paints a fresh
 * pixmap on each construction for the icon label. A click on the address button hands the address
 * and the runner held by the box to OpenWebAddress. The runner is the default until SetRunner
 * replaces it. The close button is the default button and accepts the dialog.
 */
#include "tools/ui/tabout_box.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

const QString TAboutBox::kWebAddress = QStringLiteral("http://www.tessaview.example/");

namespace {

// The logo: the program's name in lit LED dots on a dark strip.
QPixmap Logo() {
  // The text image is 62 by 13, and each of its pixels takes a 2-pixel step here, so the dots fill
  // 124 by 26: text pixel (61, 12) draws its dot at (122, 24), inside this 124-by-27 pixmap.
  QPixmap pm(124, 27);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // With antialiasing off, each 1-by-1 dot stays a single solid pixel instead of a blended smear.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(QColor(24, 24, 24));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(0, 0, 123, 26, 4, 4);
  // The text is drawn small in white on black so that its pixels can be sampled one by one below.
  QImage text(62, 13, QImage::Format_RGB32);
  text.fill(Qt::black);
  {
    QPainter t(&text);
    QFont f;
    f.setPixelSize(9);
    t.setFont(f);
    t.setPen(Qt::white);
    t.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("TESSAVIEW"));
  }
  // Each lit pixel of the small text becomes one red LED of the sign.
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x) {
      // A pixel counts as lit once its red channel reaches 0x80. Soft edge pixels of the white
      // text below that value show as unlit dark-red dots.
      const bool lit = qRed(text.pixel(x, y)) >= 0x80;
      p.setBrush(lit ? QColor(255, 0, 0) : QColor(60, 0, 0));
      // Each dot fills one pixel of its 2-by-2 step, leaving the strip's dark colour between dots.
      p.drawRect(x * 2, y * 2, 1, 1);
    }
  return pm;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("关于Tessaview"));
  setAccessibleName(windowTitle());
  // The fixed size matches the hand-placed geometry of the panel and buttons below, which no
  // layout adjusts.
  setFixedSize(336, 198);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(2);
  Panel1->setGeometry(7, 8, 322, 145);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(12, 14, 124, 27);
  // The label has the pixmap's own size, so scaling leaves the logo's dots unchanged.
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(Logo());
  ProgramIcon->setAccessibleName(QStringLiteral("Tessaview"));
  ProgramIcon->setAccessibleDescription(QStringLiteral("程序标志"));

  // Each label is a child of the panel and gets an object name, so it can be found by name like
  // the other controls.
  auto label = [this](const char* name, const QString& text, QRect at) {
    auto* l = new QLabel(text, Panel1);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(at);
    return l;
  };
  Label2 = label("Label2", QStringLiteral("Tessaview"), QRect(146, 14, 80, 27));
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  Label1 = label("Label1", QStringLiteral("图文编辑系统"), QRect(226, 14, 90, 27));
  Version = label("Version", QStringLiteral("Version  4.91(06.06.29)"), QRect(12, 60, 300, 20));

  // The button's own text is the address, and the style sheet below makes it look like a link.
  Comments = new QPushButton(kWebAddress, Panel1);
  Comments->setObjectName(QStringLiteral("Comments"));
  Comments->setAccessibleName(kWebAddress);
  Comments->setFlat(true);
  // Without auto-default, Enter does not fall to this button and stays with the close button,
  // which is the default.
  Comments->setAutoDefault(false);
  Comments->setCursor(Qt::PointingHandCursor);
  Comments->setStyleSheet(
      QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: none; "
                     "text-align: left; }"));
  Comments->setGeometry(12, 100, 300, 22);
  connect(Comments, &QPushButton::clicked, this, &TAboutBox::CommentsClick);

  OKButton = new QPushButton(QStringLiteral("关闭"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setAccessibleName(OKButton->text());
  OKButton->setDefault(true);
  OKButton->setGeometry(131, 162, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// runner_ starts as StartDetachedWithArguments, and SetRunner replaces it before a click.
void TAboutBox::CommentsClick() {
  // Nothing is reported when no browser starts, as the desktop's own opener
  // gave no word either; the box stays open.
  OpenWebAddress(kWebAddress, runner_);
}
