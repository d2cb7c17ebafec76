/*
 * Changes a project's canvas size by moving its content, without resampling a layer. resize checks
 * the request, works out one offset for the old canvas's top-left corner, then applies it to the
 * guides, layers and mask placements of a copy. Fill comes last: it adds a bottom layer whose
 * bitmap has a transparent hole at that same offset, so nothing is painted behind the old canvas
 * area. A throw leaves the input snapshot unchanged, as only the copy is edited.
 */
#include "model/document/CanvasResizer.h"

#include "model/document/GuideRange.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"
#include "platform/JsonCoding.h"
#include "platform/Localization.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int maxCanvasSide = 30000;
constexpr double maxContentOffset = 1'000'000;
constexpr qsizetype maxLayersBeforeFill = 9999;

bool isUnitChannel(double value) {
  return value >= 0 && value <= 1;
} // NaN fails

// The anchor splits into a column and a row of 0 to 2, and each step moves the content by half the
// size change. Growing from 100 to 151 wide with anchor 4 gives column 1 and floor(25.5) = 25;
// shrinking from 100 to 51 gives floor(-24.5) = -25. Rounding down keeps these offsets whole,
// while an explicit offset is returned unrounded.
QPointF contentOffset(const CanvasSizeOptions& options, const ProjectManifest& manifest) {
  if (options.contentOffset)
    return *options.contentOffset;
  const int column = options.anchor % 3;
  const int row = options.anchor / 3;
  return {std::floor(column * double(options.width - manifest.width) * 0.5),
          std::floor(row * double(options.height - manifest.height) * 0.5)};
}

std::int64_t layerImagePixels(const ProjectSnapshot& snapshot) {
  std::int64_t sum = 0;
  for (const ImportedImage& asset : snapshot.images)
    sum += std::int64_t(asset.image.width()) * asset.image.height();
  return sum;
}

ProjectLayerRecord extensionRecord(const QUuid& id, int width, int height) {
  ProjectLayerRecord record;
  record.id = id;
  record.name = localized("Canvas Extension");
  record.transform.origin = {0, 0};
  record.transform.size = {double(width), double(height)};
  record.imageFile = uuidText(id) + QStringLiteral(".png");
  record.effects = LayerEffects{};
  return record;
}

} // namespace

ImportedImage makeCanvasExtensionImage(int newWidth, int newHeight, int oldWidth, int oldHeight,
                                       int dx, int dy, const CanvasExtensionColor& color) {
  QImage bitmap = makeBitmap(QSize(newWidth, newHeight), QImage::Format_RGBA8888_Premultiplied);
  bitmap.fill(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue)));
  // The old rectangle may lie partly or wholly outside the new canvas, so clipping keeps the row
  // writes inside the bitmap.
  const QRect hole = QRect(dx, dy, oldWidth, oldHeight).intersected(bitmap.rect());
  if (!hole.isEmpty()) {
    std::uint8_t* pixels = writablePixels(bitmap);
    const std::size_t rowBytes = std::size_t(bitmap.bytesPerLine());
    for (int y = hole.top(); y <= hole.bottom(); ++y)
      std::fill_n(pixels + y * rowBytes + std::size_t(hole.left()) * 4,
                  std::size_t(hole.width()) * 4, std::uint8_t(0));
  }
  // Fits the longer side into 96 pixels without enlarging: 3000 × 10 has scale 0.032, and its
  // height of 0.32 is raised to 1.
  const double scale = std::min(96.0 / std::max(newWidth, newHeight), 1.0);
  const QSize thumbnailSize(std::max(int(newWidth * scale), 1),
                            std::max(int(newHeight * scale), 1));

  ImportedImage asset;
  // The thumbnail has to come first, because the next statement moves the bitmap away.
  asset.thumbnail = PixelImage(resampleImage(bitmap, thumbnailSize));
  asset.image = PixelImage(std::move(bitmap));
  asset.name = localized("Canvas Extension");
  return asset;
}

ProjectSnapshot CanvasResizer::resize(const ProjectSnapshot& snapshot,
                                      const CanvasSizeOptions& options) {
  if (options.width < 1 || options.width > maxCanvasSide || options.height < 1 ||
      options.height > maxCanvasSide || options.anchor < 0 || options.anchor > 8)
    throw ProjectError::tooLarge();

  const ProjectManifest& old = snapshot.manifest;
  const QPointF offset = contentOffset(options, old);
  const double dx = offset.x();
  const double dy = offset.y();
  if (!(std::abs(dx) <= maxContentOffset) || !(std::abs(dy) <= maxContentOffset))
    throw ProjectError::invalid(); // NaN fails the test too

  // A request that changes nothing returns before the format, version and colour space below are
  // rewritten.
  if (options.width == old.width && options.height == old.height && dx == 0 && dy == 0)
    return snapshot;

  ProjectSnapshot result = snapshot;
  ProjectManifest& manifest = result.manifest;
  manifest.format = QString::fromLatin1(projectFormatIdentifier);
  manifest.version = projectWrittenVersion;
  manifest.colorSpace = QStringLiteral("sRGB");
  manifest.width = options.width;
  manifest.height = options.height;
  if (manifest.guides) {
    for (CanvasGuide& guide : *manifest.guides)
      guide.position += guide.axis == CanvasGuide::Axis::vertical ? dx : dy;
    // A large offset must not carry a guide past what a project may hold.
    keepGuidesInRange(*manifest.guides);
  }
  for (ProjectLayerRecord& record : manifest.layers) {
    record.transform.origin += QPointF(dx, dy);
    if (!record.transform.isValid())
      throw ProjectError::tooLarge();
    if (record.maskPlacement)
      record.maskPlacement->origin += QPointF(dx, dy);
  }

  // One growing side is enough: going from 100 × 100 to 200 × 50 still gets a fill.
  const bool grows = options.width > old.width || options.height > old.height;
  if (options.fill && grows) {
    const std::int64_t area = std::int64_t(options.width) * options.height;
    // The fill bitmap counts at full canvas size, hole included, and the test runs before it is
    // allocated.
    if (documentPixelBudget() - layerImagePixels(snapshot) < area ||
        old.layers.size() > maxLayersBeforeFill)
      throw ProjectError::tooLarge();
    const CanvasExtensionColor& fill = *options.fill;
    if (!isUnitChannel(fill.red) || !isUnitChannel(fill.green) || !isUnitChannel(fill.blue))
      throw ProjectError::invalid();
    // The offset is a whole number here unless a caller passed a fractional
    // content offset; the hole is cleared on whole pixels.
    const QUuid id = QUuid::createUuid();
    // The image key and the layer record use the same id, which ties them together. Floor takes an
    // offset of -0.5 to -1, where a plain cast would give 0.
    result.images.insert(id, makeCanvasExtensionImage(options.width, options.height, old.width,
                                                      old.height, int(std::floor(dx)),
                                                      int(std::floor(dy)), fill));
    manifest.layers.prepend(extensionRecord(id, options.width, options.height));
  }
  return result;
}

} // namespace velmora
