// Run a second time with QT_SCALE_FACTOR=2 (see the build file); skipped at
// a device pixel ratio of 1.
#include "canvas/CanvasView.h"

#include "CanvasFixtures.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(CanvasViewHiDPITest, DrawsInDevicePixelsAtTheBackingScale) {
  if (qGuiApp->devicePixelRatio() < 2)
    GTEST_SKIP() << "needs a device pixel ratio of 2";
  EditorSession session;
  ImageLayer layer = pixelLayer("picture", std::nullopt, 0, 0, 40, 30);
  layer.asset = assetOf(40, 30, [](int x, int y) { return qRgba(x * 6, y * 8, 100, 255); });
  session.setDocument(documentOf(40, 30, {layer}));
  ShownCanvas shown(session, {300, 200});
  EXPECT_EQ(session.viewport().viewport().backingScale, 2);
  EXPECT_EQ(session.viewport().viewport().viewSize, QSizeF(300, 200));

  // Zoom 2 is one point per document pixel, two device pixels across.
  session.viewport().setZoom(2);
  const QImage frame = shown.frame();
  ASSERT_EQ(frame.size(), QSize(600, 400));
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  // The page outline lies on the outermost device pixels.
  for (const QPoint at : {QPoint(1, 1), QPoint(17, 9), QPoint(38, 28)})
    for (const QPoint sub : {QPoint(0, 0), QPoint(1, 1)}) {
      SCOPED_TRACE(::testing::Message() << at.x() << ", " << at.y());
      EXPECT_EQ(frame.pixel(origin + 2 * at + sub), qRgba(at.x() * 6, at.y() * 8, 100, 255));
    }
}

TEST(CanvasViewHiDPITest, PixelGridLinesAreOneDevicePixelWide) {
  if (qGuiApp->devicePixelRatio() < 2)
    GTEST_SKIP() << "needs a device pixel ratio of 2";
  EditorSession session;
  session.setDocument(documentOf(20, 10, {pixelLayer("picture", std::nullopt, 0, 0, 20, 10)}));
  ShownCanvas shown(session, {300, 200});
  session.viewport().setShowsPixelGrid(true);
  // Zoom 8 at backing scale 2: 4 points, 8 device pixels a document pixel.
  session.viewport().setZoom(8);
  const QImage frame = shown.frame();
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  QString row;
  for (int x = 24; x < 48; ++x)
    row += frame.pixel(origin + QPoint(x, 20)) == qRgb(255, 0, 0) ? '.' : '|';
  EXPECT_EQ(row.count('|'), 3) << row.toStdString();
  EXPECT_EQ(row.indexOf('|') % 8, row.lastIndexOf('|') % 8) << row.toStdString();
}
