// DitherRenderer: the Dither filter over a picture: reduced by the pixel size, dithered in one of
// ten styles (character art through a glyph atlas), enlarged back as blocks or round dots.
#pragma once

#include "model/adjustments/DitherSettings.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace velmora {

/// The glyphs of character art: `count()` bitmaps of width × height grey
/// bytes (white ink on black, row by row) one after another in ascending
/// order of coverage (mean byte / 255).
struct GlyphAtlas {
  int width = 1;
  int height = 1;
  std::vector<std::uint8_t> bitmaps;
  std::vector<float> coverages;

  int count() const { return int(coverages.size()); }
};

/// The font of character art at `textSize` pixels a line: the system's
/// fixed-pitch font, bold, at textSize / 1.2 pixels.
QFont characterArtFont(int textSize);

/// The atlas of `characters` in `font`: cell width the advance of "M"
/// (rounded, at least 1) and height `textSize`; a character already seen is
/// skipped; each glyph is centred on its advance with the text line centred
/// vertically; the glyphs are sorted by coverage, stable.
GlyphAtlas makeGlyphAtlas(const QString& characters, int textSize, const QFont& font);
/// The same in characterArtFont(textSize).
GlyphAtlas makeGlyphAtlas(const QString& characters, int textSize);

/// `source` dithered as `settings` say (clamped first), 8-bit premultiplied
/// and the source's size. A pixel size p of 2 or more (not for ASCII)
/// dithers the picture reduced p times (the last row and column of blocks
/// cut off by the picture's edge) and enlarges it back to p × p blocks,
/// drawn as round dots on the dark colour (black unless Two Colors) with
/// the dot shape. An empty character string draws with the default one.
/// `font` overrides characterArtFont for character art. Throws
/// ExportError::render when a buffer cannot be had or a kernel fails.
QImage renderDither(const QImage& source, const DitherSettings& settings,
                    const QFont* font = nullptr);

} // namespace velmora
