// A brush stroke on a deep layer, saved and opened again: the pixels it did not touch keep their
// exact deep values.
#include "model/pixels/DeepMerge.h"
#include "model/project/ProjectSnapshot.h"
#include "project/ProjectStore.h"
#include "session/core/EditorSession.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

// Runs the stroke on an integer and on a half-float layer. The edit is kept beside the deep
// pixels, so the comparison needs both merged again after reading.
TEST(PaintedDeepLayerTest, UntouchedPixelsKeepTheirDeepValuesThroughSaveAndReopen) {
  for (const QImage::Format format :
       {QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBA16FPx4_Premultiplied}) {
    SCOPED_TRACE(format);
    QImage deep(60, 40, format);
    // Red reaches 1001 + 997 × 59 = 59,824 and green 513 × 39 = 20,007, so both fit 16 bits. Blue,
    // 777, lies between the 8-bit steps 771 and 1028: a pass through 8 bits would show.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        deep.setPixelColor(
            x, y, QColor::fromRgba64(quint16(1001 + 997 * x), quint16(513 * y), 777, 65535));
    ImageLayer layer = makeBlankLayer(QStringLiteral("Deep"), 60, 40);
    layer.asset = ImportedImage::fromDeepImage(deep, QStringLiteral("Deep"));
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = 60;
    document.height = 40;
    document.layers = {layer};

    EditorSession session;
    session.setDocument(document);
    session.layerSelection().setActiveLayerID(layer.id);
    session.toolSettings().setTool(NavigationTool::brush);
    BrushSettings brush = session.toolSettings().brushSettings();
    brush.diameter = 8;
    // A hard edge keeps the paint within the radius of 4, which the distance test below relies on.
    brush.hardness = 1;
    session.toolSettings().setBrushSettings(brush);
    session.paint().beginStroke({20, 20}, std::nullopt);
    session.paint().continueStroke({40, 20}, std::nullopt);
    ASSERT_TRUE(session.paint().endStroke());
    // The whole stroke has to be one undo step.
    ASSERT_EQ(session.history().past().size(), 1);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString package = folder.filePath(QStringLiteral("Painted.tess"));
    const std::optional<ProjectSnapshot> snapshot =
        session.projectSnapshots().makeProjectSnapshot();
    ASSERT_TRUE(snapshot);
    ProjectStore::write(*snapshot, package);
    const LayerList reopened = ProjectSnapshotController::makeLayers(ProjectStore::read(package));
    ASSERT_EQ(reopened.size(), 1);
    const ImportedImage& asset = *reopened[0].asset;
    ASSERT_TRUE(asset.deep);
    const std::optional<PixelImage> merged =
        mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
    ASSERT_TRUE(merged);
    // Both sides go through the same conversion, so any rounding from half-float values is equal.
    const QImage now = merged->image().convertToFormat(QImage::Format_RGBA64_Premultiplied);
    const QImage was = deep.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    ASSERT_EQ(now.size(), was.size());
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) {
        // Distance from the pixel's centre to the stroke's line, which runs from x = 20 to 40 at y
        // = 20. Pixel (30, 24) is 4.5 away and skipped as a margin around the edge; (30, 25) is
        // 5.5 away and must match exactly.
        const double d = std::hypot(x + 0.5 - std::clamp(x + 0.5, 20.0, 40.0), y + 0.5 - 20);
        if (d < 5)
          continue;
        ASSERT_EQ(now.pixelColor(x, y).rgba64(), was.pixelColor(x, y).rgba64()) << x << "," << y;
      }
    }
    // Red was 1001 + 997 × 30 = 30,911 here, about 120 in 8 bits, so 0 proves that the stroke was
    // painted and saved.
    EXPECT_EQ(qRed(asset.image.image().pixel(30, 20)), 0);
  }
}
