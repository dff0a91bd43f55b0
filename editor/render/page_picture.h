#pragma once
// Between the Qt-free page pictures of the canvas and the preview
// (editor/page_pixels.h) and QImage: both hold Format_RGB32 pixels, so these
// are row copies.
#include <QImage>

#include "editor/page_pixels.h"

// A Format_RGB32 copy of `picture`.
QImage ToImage(const PagePixels& picture);
// A picture of the image's size; other formats are converted first.
PagePixels FromImage(const QImage& image);
