#pragma once
// Drawing the top band's preview (clock and temperature) into an image:
// black, 16 rows, the texts in "宋体" 12 pt at the places the band's rules
// gave them.
#include <QColor>
#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

#include "editor/time_band.h"

QColor BandColour(LedColour c);
// A new width x 16 black image with the runs drawn at y = 0.
QImage RenderBandRuns(const std::vector<BandRun>& runs, int width);
// Model 4: the nine setting bytes (date format, date colour, week format,
// week colour, time format, time colour, temperature unit, temperature
// colour, alignment) drawn as format patterns. The colour mode does not
// change the picture.
QImage RenderTimeTemperaturePreview(std::span<const std::uint8_t> settings, int width, int colourMode);
