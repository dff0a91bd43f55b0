/*
 * Forwards mouse press, move and release as signals carrying the label and the position in the
 * label's own coordinates.
 */
#include "editor/ui/time_label.h"

#include <QMouseEvent>

void TTimeLabel::mousePressEvent(QMouseEvent* e) {
  emit mousePressed(this, e->button(), e->position().toPoint());
}

void TTimeLabel::mouseMoveEvent(QMouseEvent* e) {
  emit mouseMoved(this, e->position().toPoint());
}

void TTimeLabel::mouseReleaseEvent(QMouseEvent* e) {
  emit mouseReleased(this, e->button(), e->position().toPoint());
}
