// Smudge and liquify strokes through the session's press, drag and release, on plain and
// animated layers; and what a stroke does when its layer changes under it.
#include "model/document/CanvasDocument.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/tools/NavigationTool.h"
#include "session/GIFFixtures.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/WarpStroke.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>

#include <cmath>
#include <cstring>

using namespace velmora;

namespace {

constexpr int canvasWidth = 80;
constexpr int canvasHeight = 60;

/// A picture whose every pixel differs from its neighbours, in `format`
/// (8-bit, 16-bit or half float); deep formats carry values between the
/// 8-bit levels.
QImage pattern(QImage::Format format) {
  QImage image(canvasWidth, canvasHeight, format);
  for (int y = 0; y < canvasHeight; ++y)
    for (int x = 0; x < canvasWidth; ++x)
      image.setPixelColor(x, y,
                          QColor::fromRgbF(float((x * 37 + y * 11) % 101) / 100.7f,
                                           float((x * 5 + y * 23) % 97) / 96.3f,
                                           float((x * y) % 89) / 88.9f, 1.0f));
  return image;
}

/// A session on one layer "Pixels" covering the canvas, its pixels 8-bit or
/// deep, with the blur tool in `mode` and a tip of `diameter`.
struct WarpSession {
  EditorSession session;
  QUuid layerID = QUuid::createUuid();

  explicit WarpSession(BlurToolMode mode,
                       QImage::Format format = QImage::Format_RGBA8888_Premultiplied,
                       double diameter = 10) {
    ImageLayer layer;
    layer.id = layerID;
    layer.name = "Pixels";
    const QImage picture = pattern(format);
    if (format == QImage::Format_RGBA8888_Premultiplied) {
      ImportedImage asset;
      asset.image = PixelImage(picture);
      asset.thumbnail = asset.image;
      asset.name = layer.name;
      layer.asset = asset;
    } else {
      layer.asset = ImportedImage::fromDeepImage(picture, layer.name);
    }
    layer.transform.size = QSizeF(canvasWidth, canvasHeight);
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = canvasWidth;
    document.height = canvasHeight;
    document.layers = {layer};
    session.setDocument(document);
    session.layerSelection().selectLayers({layerID}, layerID);
    ToolSettingsController& tools = session.toolSettings();
    tools.setTool(NavigationTool::blur);
    tools.setBlurMode(mode);
    BrushSettings settings = tools.brushSettings();
    settings.diameter = diameter;
    settings.hardness = 0.5;
    settings.opacity = 1;
    tools.setBrushSettings(settings);
  }

  PaintController& paint() { return session.paint(); }
  const ImageLayer& layer() const { return *session.document()->layer(layerID); }

  /// Press at `from`, drag through `through` and release at the last point.
  void stroke(QPointF from, std::initializer_list<QPointF> through) {
    paint().beginStroke(from, std::nullopt);
    QPointF last = from;
    for (const QPointF point : through) {
      paint().continueStroke(point, std::nullopt);
      last = point;
    }
    paint().continueStroke(last, std::nullopt);
    paint().endStroke();
  }

  std::string undoNames() const {
    QStringList names;
    for (const DocumentHistory::Entry& entry : session.history().past())
      names.append(entry.name);
    return names.join(", ").toStdString();
  }
};

/// The layer's pixels at 8 bits and, when it has them, its deep pixels.
struct Pixels {
  QImage eight;
  QImage deep;
};

Pixels pixelsOf(const ImageLayer& layer) {
  Pixels pixels;
  pixels.eight = layer.asset->image.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (layer.asset->deep)
    pixels.deep = layer.asset->deep->image();
  return pixels;
}

bool sameBytes(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format())
    return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y),
                    std::size_t(a.width()) * std::size_t(a.depth() / 8)) != 0)
      return false;
  return true;
}

/// The bytes of pixel (x, y).
QByteArray pixelBytes(const QImage& image, int x, int y) {
  const int bytes = image.depth() / 8;
  return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y) + x * bytes), bytes);
}

/// Distance from `p` to the segment a–b.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length = QPointF::dotProduct(ab, ab);
  const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0) : 0.0;
  const QPointF nearest = a + ab * t;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

/// Every pixel farther than (diameter + 4) / 2 from the path from–to (+1
/// for the hard tip's antialiased edge) keeps its bytes.
void expectKeptAwayFromPath(const QImage& now, const QImage& was, QPointF from, QPointF to,
                            double diameter) {
  for (int y = 0; y < canvasHeight; ++y)
    for (int x = 0; x < canvasWidth; ++x)
      if (distanceToSegment(QPointF(x, y), from, to) > (diameter + 4) / 2.0 + 1)
        ASSERT_EQ(pixelBytes(now, x, y), pixelBytes(was, x, y)) << x << ", " << y;
}

} // namespace

// A liquify or smudge stroke is one undo step named for its mode; the layer
// changes along the path, and pixels farther than (diameter + 4) / 2 from it
// keep their values exactly, at 8 bits, 16 bits or half float, and undo puts
// the layer back bit for bit.
TEST(WarpStrokeCommandsTest, AStrokeIsOneStepThatUndoesBitForBit) {
  struct Case {
    const char* name;
    BlurToolMode mode;
    QImage::Format format;
    const char* undoName;
  };
  const Case cases[] = {
      {"liquify, 8-bit", BlurToolMode::liquify, QImage::Format_RGBA8888_Premultiplied, "Liquify"},
      {"smudge, 8-bit", BlurToolMode::smudge, QImage::Format_RGBA8888_Premultiplied, "Smudge"},
      {"liquify, 16-bit", BlurToolMode::liquify, QImage::Format_RGBA64_Premultiplied, "Liquify"},
      {"smudge, half float", BlurToolMode::smudge, QImage::Format_RGBA16FPx4_Premultiplied,
       "Smudge"},
      {"liquify, half float", BlurToolMode::liquify, QImage::Format_RGBA16FPx4_Premultiplied,
       "Liquify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpSession w(c.mode, c.format, 10);
    const Pixels before = pixelsOf(w.layer());
    const QPointF from(20, 30), to(50, 34);
    w.stroke(from, {QPointF(30, 31), QPointF(40, 33), to});
    EXPECT_EQ(w.undoNames(), c.undoName);
    EXPECT_FALSE(w.paint().warpStroke);
    const Pixels after = pixelsOf(w.layer());
    ASSERT_EQ(after.eight.size(), before.eight.size());
    EXPECT_EQ(after.deep.isNull(), before.deep.isNull()) << "deep layers stay deep";
    if (!before.deep.isNull())
      EXPECT_EQ(after.deep.format(), before.deep.format());
    EXPECT_FALSE(sameBytes(after.eight, before.eight));
    const QImage& was = before.deep.isNull() ? before.eight : before.deep;
    const QImage& now = after.deep.isNull() ? after.eight : after.deep;
    expectKeptAwayFromPath(now, was, from, to, 10);

    w.session.undoRedo().undo();
    const Pixels undone = pixelsOf(w.layer());
    EXPECT_TRUE(sameBytes(undone.eight, before.eight));
    EXPECT_TRUE(sameBytes(undone.deep, before.deep));
  }
}

// A press and release without a move, or moves shorter than one spacing,
// lay no dab and leave no undo step; the stroke is gone afterwards.
TEST(WarpStrokeCommandsTest, NoDabNoStep) {
  struct Case {
    const char* name;
    BlurToolMode mode;
    std::initializer_list<QPointF> drags;
  };
  const Case cases[] = {
      {"click", BlurToolMode::liquify, {}},
      {"smudge click", BlurToolMode::smudge, {}},
      {"less than one spacing", BlurToolMode::liquify, {QPointF(20.4, 20), QPointF(20.6, 20.3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpSession w(c.mode);
    const PixelImage before = w.layer().asset->image;
    w.stroke({20, 20}, c.drags);
    EXPECT_EQ(w.undoNames(), "");
    EXPECT_EQ(w.layer().asset->image, before);
    EXPECT_FALSE(w.paint().warpStroke);
  }
}

// Nothing changes outside the selection, even where the warp passed.
TEST(WarpStrokeCommandsTest, TheSelectionClipsTheCommit) {
  for (const BlurToolMode mode : {BlurToolMode::liquify, BlurToolMode::smudge}) {
    SCOPED_TRACE(mode == BlurToolMode::liquify ? "liquify" : "smudge");
    WarpSession w(mode);
    CanvasDocument document = *w.session.document();
    DocumentSelection selection;
    selection.path.addRect(QRectF(0, 0, 40, 60));
    selection.antialiased = false;
    document.selection = selection;
    w.session.setDocument(document);
    const QImage before = pixelsOf(w.layer()).eight;
    w.stroke({20, 30}, {QPointF(30, 30), QPointF(40, 30), QPointF(55, 30)});
    const QImage after = pixelsOf(w.layer()).eight;
    EXPECT_NE(pixelBytes(after, 30, 30), pixelBytes(before, 30, 30));
    EXPECT_TRUE(sameBytes(after.copy(40, 0, 40, 60), before.copy(40, 0, 40, 60)));
  }
}

// Refusals start no stroke and say why.
TEST(WarpStrokeCommandsTest, RefusalsSayWhy) {
  struct Case {
    const char* name;
    std::function<void(WarpSession&)> arrange;
    QString message;
  };
  const Case cases[] = {
      {"the mask is selected",
       [](WarpSession& w) {
         CanvasDocument document = *w.session.document();
         document.layers.edit(0).mask = solidLayerMask(true);
         w.session.setDocument(document);
         w.session.layerSelection().setMaskSelected(true);
       },
       "Smudge and Liquify work on a layer's pixels, not its mask."},
      {"the layer is hidden",
       [](WarpSession& w) {
         CanvasDocument document = *w.session.document();
         document.layers.edit(0).isVisible = false;
         w.session.setDocument(document);
       },
       "“Pixels” is hidden, or inside a hidden folder. Show it to paint on it."},
      {"the canvas is too large for memory",
       [](WarpSession&) { setPhysicalMemoryBytesForTesting(std::uint64_t(128) * 1024); },
       "The canvas could not be rendered. Try a smaller canvas."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpSession w(BlurToolMode::liquify);
    c.arrange(w);
    w.paint().beginStroke({20, 20}, std::nullopt);
    setPhysicalMemoryBytesForTesting(std::nullopt);
    EXPECT_FALSE(w.paint().warpStroke);
    EXPECT_EQ(w.paint().brushError(), c.message);
    EXPECT_EQ(w.undoNames(), "");
  }
}

// On an animated layer a stroke warps the frame on show: one step, the frame
// changed along the path and kept away from it, the layer's own pixels, the
// other frames and the shown frame as they were; undo brings the frame back.
TEST(WarpStrokeCommandsTest, AnAnimatedLayerWarpsTheShownFrame) {
  for (const BlurToolMode mode : {BlurToolMode::liquify, BlurToolMode::smudge}) {
    SCOPED_TRACE(mode == BlurToolMode::liquify ? "liquify" : "smudge");
    WarpSession w(mode);
    CanvasDocument document = *w.session.document();
    GIFAnimation animation;
    animation.source = velmora::testing::gifSourceOf(4, canvasWidth, canvasHeight);
    ImportedImage frame;
    frame.image = PixelImage(pattern(QImage::Format_RGBA8888_Premultiplied).mirrored(true, false));
    frame.thumbnail = frame.image;
    frame.name = "Frame";
    animation.framePixels[2] = frame;
    document.layers.edit(0).gifAnimation = animation;
    w.session.setDocument(document);
    w.session.gifTimelines().selectTimelineFrame(2, w.layer());
    const ImageLayer before = w.layer();
    const QImage frameBefore = frame.image.image();

    const QPointF from(20, 30), to(50, 34);
    w.stroke(from, {QPointF(30, 31), QPointF(40, 33), to});
    EXPECT_EQ(w.undoNames(), mode == BlurToolMode::liquify ? "Liquify" : "Smudge");
    const ImageLayer& after = w.layer();
    ASSERT_TRUE(after.gifAnimation);
    EXPECT_EQ(after.asset->image, before.asset->image) << "the layer's own pixels stay";
    EXPECT_EQ(after.gifAnimation->framePixels.size(), 1u) << "no other frame is touched";
    EXPECT_EQ(*w.session.gifTimelines().selectedFrameIndex(after.id), 2);
    ASSERT_EQ(after.gifAnimation->framePixels.count(2), 1u);
    const QImage warped = after.gifAnimation->framePixels.at(2).image.image().convertToFormat(
        QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(warped.size(), frameBefore.size());
    EXPECT_FALSE(sameBytes(warped, frameBefore));
    expectKeptAwayFromPath(warped, frameBefore, from, to, 10);

    w.session.undoRedo().undo();
    EXPECT_EQ(w.layer(), before);
  }
}

// A change to the stroke's layer while the stroke runs: undo and delete wait
// for the stroke, which then commits as usual; a document that comes in
// without the layer, or with other pixels on it, drops the stroke at its
// release and keeps what came in. Either way the stroke ends and editing goes
// on.
TEST(WarpStrokeCommandsTest, TheLayerChangedMidStroke) {
  struct Tool {
    const char* name;
    NavigationTool tool;
    BlurToolMode mode;
    const char* step;
  };
  const Tool tools[] = {
      {"brush", NavigationTool::brush, BlurToolMode::liquify, "Brush Stroke"},
      {"liquify", NavigationTool::blur, BlurToolMode::liquify, "Liquify"},
      {"smudge", NavigationTool::blur, BlurToolMode::smudge, "Smudge"},
  };
  struct Change {
    const char* name;
    std::function<void(WarpSession&)> make;
    bool strokeCommits;
  };
  const Change changes[] = {
      {"undo", [](WarpSession& w) { w.session.undoRedo().undo(); }, true},
      {"delete", [](WarpSession& w) { w.session.layerCommands().deleteLayer(w.layerID); }, true},
      {"a document without the layer",
       [](WarpSession& w) {
         CanvasDocument document = *w.session.document();
         document.layers.removeAt(document.indexOfLayer(w.layerID));
         w.session.setDocument(document);
       },
       false},
      {"other pixels on the layer",
       [](WarpSession& w) {
         CanvasDocument document = *w.session.document();
         ImageLayer& layer = document.layers.edit(document.indexOfLayer(w.layerID));
         QImage white(canvasWidth, canvasHeight, QImage::Format_RGBA8888_Premultiplied);
         white.fill(Qt::white);
         layer.asset->image = PixelImage(white);
         layer.asset->thumbnail = layer.asset->image;
         w.session.setDocument(document);
       },
       false},
  };
  for (const Tool& t : tools)
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(t.name) + ", " + c.name);
      WarpSession w(t.mode);
      CanvasDocument document = *w.session.document();
      ImageLayer other = document.layers[0];
      other.id = QUuid::createUuid();
      other.name = "Other";
      document.layers.prepend(other);
      w.session.setDocument(document);
      w.session.toolSettings().setTool(t.tool);
      // A first stroke, for undo to have a step.
      w.stroke({10, 10}, {QPointF(20, 10), QPointF(30, 10)});
      ASSERT_EQ(w.undoNames(), t.step);

      w.paint().beginStroke({20, 40}, std::nullopt);
      w.paint().continueStroke({30, 42}, std::nullopt);
      w.paint().continueStroke({40, 44}, std::nullopt);
      c.make(w);
      const CanvasDocument changed = *w.session.document();
      w.paint().continueStroke({50, 46}, std::nullopt);
      w.paint().endStroke();

      EXPECT_FALSE(w.paint().brushStroke);
      EXPECT_FALSE(w.paint().warpStroke);
      EXPECT_TRUE(w.session.canBeginEdit());
      if (c.strokeCommits) {
        EXPECT_EQ(w.undoNames(), std::string(t.step) + ", " + t.step);
        ASSERT_TRUE(w.session.document()->layer(w.layerID));
      } else {
        EXPECT_EQ(w.undoNames(), t.step);
        EXPECT_EQ(*w.session.document(), changed) << "what came in stays";
      }
      // The other layer still takes a stroke.
      w.session.layerSelection().selectLayers({other.id}, other.id);
      const PixelImage untouched = w.session.document()->layer(other.id)->asset->image;
      w.stroke({20, 20}, {QPointF(30, 22), QPointF(40, 24)});
      EXPECT_NE(w.session.document()->layer(other.id)->asset->image, untouched);
    }
}
