/*
 * Runs the subtitle band's preview from one single-shot timer. HandOver and each due run re-arm
 * the timer for the preview's next due time, while Start only stops it and restarts the sequence.
 * Each frame change copies the preview's pixels into whichever strip the source names at that
 * moment.
 */
#include "editor/ui/subtitle_preview_view.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "platform/work_folder.h"

SubtitlePreviewView::SubtitlePreviewView(ScreenDocument& doc, Clock& clock, const WorkFolder& folder,
                                         QObject* parent)
    : QObject(parent), doc_(doc), clock_(clock), preview_(clock), folder_(folder) {
  // Single-shot because Arm sets a fresh interval after every run, never a repeating period.
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { RunDue(); });
  // The hand-back is queued: the main preview's next page starts from the
  // event loop, not from inside this band's step.
  preview_.SetHandBack([this] {
    QMetaObject::invokeMethod(
        this, [this] { emit handedBack(); }, Qt::QueuedConnection);
  });
  preview_.SetFrameChanged([this] { Draw(); });
}

void SubtitlePreviewView::Start(int screenIndex) {
  timer_.stop();
  // The timer is stopped but not armed here, so nothing runs until HandOver.
  preview_.Start(doc_.Screen(screenIndex), ScreenNumber(screenIndex), folder_);
}

void SubtitlePreviewView::HandOver() {
  preview_.HandOver();
  Arm();
}

void SubtitlePreviewView::Stop() {
  preview_.Stop();
  timer_.stop();
}

void SubtitlePreviewView::Arm() {
  const auto due = preview_.NextDue();
  if (!due) {
    timer_.stop();
    return;
  }
  // A due time already past gives 0, so the step runs on the next turn of the loop. For example,
  // due 250 ms ahead waits 250. Waits are capped at 60000 ms so the int cast fits, and the next
  // RunDue re-arms from the new due time.
  const auto wait = std::max<long long>((*due - clock_.Now()).count(), 0);
  timer_.start(static_cast<int>(std::min<long long>(wait, 60000)));
}

void SubtitlePreviewView::RunDue() {
  preview_.RunDue();
  Arm();
}

void SubtitlePreviewView::Draw() {
  QLabel* strip = strip_ ? strip_() : nullptr;
  if (!strip || preview_.Width() <= 0) return;
  // The preview's buffer is wrapped as 32-bit pixels: Width()*4 bytes a row, kSubtitleRows rows.
  // copy() detaches the image from that buffer before the pixmap is made.
  const QImage frame(reinterpret_cast<const uchar*>(preview_.Frame().data()), preview_.Width(), kSubtitleRows,
                     preview_.Width() * 4, QImage::Format_RGB32);
  strip->setPixmap(QPixmap::fromImage(frame.copy()));
}
