#pragma once
// Drawing the glyph cells: each cell is a black bitmap of the cell's size
// with the cell's text drawn in pure red from its top-left corner, without
// antialiasing, so every pixel is either lit or dark.
#include <QImage>
#include <QString>
#include <string>

#include "platform/bytes.h"
#include "tools/glyph_matrix.h"

// The bitmap of cell `index` (0-based, file order) at `fontSize` points;
// a null image for a size without glyphs.
QImage RenderGlyphCell(int index, const QString& fontName, int fontSize);
// The bytes of cell `index` as the glyph file holds them (the model-4 glyph
// download sends them one by one); empty for a size without glyphs.
Bytes GlyphCellOf(int index, const QString& fontName, int fontSize);
// All 42 cells back to back; empty for a size without glyphs.
Bytes BuildGlyphCells(const QString& fontName, int fontSize);
// TFrm_Time.BuildFontMatrixFile: renders the set and writes Code-<size>;
// any size but 12, 18, 24 and 48 writes nothing.
void BuildFontMatrixFile(const WorkFolder& folder, const QString& fontName, int fontSize);
