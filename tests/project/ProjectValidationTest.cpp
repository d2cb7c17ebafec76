/*
 * Feeds hand-built manifests to validateManifest and compares the case of the thrown ProjectError,
 * or the absence of one, with a table. Small builders produce a plain valid manifest and the rows
 * depart from it in a small way, so a wrong result points to that change. The version table checks
 * from which format version a feature is accepted. The other tables use version 21, where those
 * gates are open, and check ranges, file names and links between records.
 */
#include "project/ProjectValidation.h"

#include "model/project/ProjectError.h"

#include "../support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using test::projectID;
using Case = ProjectError::Case;

/// The error case validateManifest throws, or none.
std::optional<Case> outcome(const ProjectManifest& manifest) {
  try {
    validateManifest(manifest);
    return std::nullopt;
  } catch (const ProjectError& error) {
    return error.errorCase();
  }
}

// The records are taken by value and moved into the manifest in the order given. Fields other than
// version and layers keep the values of test::emptyManifest, so a case that needs another canvas
// or colour space changes the result afterwards.
ProjectManifest manifestOf(int version, std::vector<ProjectLayerRecord> records = {}) {
  ProjectManifest m = test::emptyManifest();
  m.version = version;
  for (ProjectLayerRecord& r : records)
    m.layers.append(std::move(r));
  return m;
}

ProjectLayerRecord pixel(int n = 1) {
  return test::pixelRecord(projectID(n), u"Layer"_s);
}

// An empty source file gets the name derived from the layer id, so callers can leave it out and
// still have a matching name. The layer has projectID(1), which is why frame file names in the GIF
// cases are built from that id.
ProjectLayerRecord withGIF(ProjectGIFRecord gif) {
  ProjectLayerRecord r = pixel();
  if (gif.sourceFile.isEmpty())
    gif.sourceFile = uuidText(r.id) + u".gif"_s;
  r.gif = gif;
  return r;
}

ProjectLayerRecord adjustmentLayer(AdjustmentKind kind) {
  ProjectLayerRecord r;
  r.id = projectID(1);
  r.name = u"Adjustment"_s;
  r.transform = test::placedAt(4, 4);
  LayerAdjustment a;
  a.kind = kind;
  r.adjustment = a;
  return r;
}

// The manifest is a function so that it is built inside the loop, under the SCOPED_TRACE of its
// case. An empty expected value means that validation must accept it.
struct VersionCase {
  const char* name;
  std::function<ProjectManifest()> manifest;
  std::optional<Case> expected;
};

// Where a feature has two rows, they sit just below and at its first accepted version, as with
// parents in versions 1 and 2 or masks in versions 3 and 4. The layers are the same in both of
// these pairs, so the version number alone decides.
TEST(ProjectValidationTest, TheVersionTable) {
  // An absent opacity keeps the rows about folders apart from those about folder opacity: a folder
  // without one passes in version 2, while one with opacity 0.5 is refused in version 7 and passes
  // in version 8.
  const auto folder = [](std::optional<double> opacity) {
    ProjectLayerRecord r;
    r.id = projectID(1);
    r.name = u"Folder"_s;
    r.transform = test::placedAt(4, 4);
    r.isGroup = true;
    r.opacity = opacity;
    return r;
  };
  // A folder starts from an empty record because pixel() would give it an image file. The id is
  // set before the mask file name is derived from it.
  const auto masked = [](bool onFolder) {
    ProjectLayerRecord r = onFolder ? ProjectLayerRecord{} : pixel();
    r.id = projectID(1);
    r.name = u"Masked"_s;
    r.transform = test::placedAt(4, 4);
    if (onFolder)
      r.isGroup = true;
    r.maskFile = uuidText(r.id) + u".mask.png"_s;
    return r;
  };
  const auto exr = [] {
    ProjectLayerRecord r = pixel();
    r.imageFile = uuidText(r.id) + u".exr"_s;
    return r;
  };
  const auto filterSettings = [](const char* key) {
    ProjectLayerRecord r = adjustmentLayer(AdjustmentKind::gaussianBlur);
    FilterLayerSettings settings;
    // A std::string must not be built from a null pointer, so nullptr becomes the empty string,
    // which matches no group and leaves the settings at their defaults. The base kind is a blur,
    // already accepted in version 9, so in the later versions used here the settings decide the
    // result.
    const std::string group = key ? key : "";
    if (group == "vignette")
      settings.vignette = VignetteLayerSettings{};
    if (group == "sharpen")
      settings.sharpen = SharpenLayerSettings{};
    if (group == "reduceNoise")
      settings.reduceNoise = ReduceNoiseLayerSettings{};
    r.adjustment->filterLayerSettings = settings;
    return r;
  };
  const auto textWith = [](bool colorRuns, bool fontRuns) {
    ProjectLayerRecord r = pixel();
    LayerTextStyle style;
    if (colorRuns)
      style.colorRuns = std::vector<LayerTextColorRun>{{0, 1, 0, 0, 0}};
    if (fontRuns)
      style.fontRuns = std::vector<LayerTextFontRun>{{0, 1, u"Serif"_s}};
    r.text = style;
    return r;
  };
  const auto shapeWith = [](bool smoothing, bool lineStyle) {
    ProjectLayerRecord r = pixel();
    LayerShapeStyle style;
    if (smoothing)
      style.smoothing = true;
    if (lineStyle) {
      style.kind = ShapeKind::line;
      style.lineStyle = ShapeLineStyle::dotted;
    }
    r.shape = style;
    return r;
  };
  // Guides get random distinct ids and positions 0, 1, 2 and so on. In version 8 one guide passes
  // and 1,001 are refused as tooLarge, not as invalid, so the count limit has its own error case.
  const auto guided = [](int version, int count) {
    ProjectManifest m = manifestOf(version);
    std::vector<CanvasGuide> guides;
    for (int i = 0; i < count; ++i)
      guides.push_back({QUuid::createUuid(), CanvasGuide::Axis::vertical, double(i)});
    m.guides = guides;
    return m;
  };
  // Opacity and blend mode are separate arguments so that version 2 can be tested with one of them
  // changed at a time: 0.5 with normal, then 1 with multiply.
  const auto opaque = [](double opacity, LayerBlendMode mode) {
    ProjectLayerRecord r = pixel();
    r.opacity = opacity;
    r.blendMode = mode;
    return r;
  };
  const auto child = [] {
    ProjectLayerRecord r = pixel(2);
    r.parentID = projectID(1);
    return r;
  };
  const auto live = [] {
    ProjectLayerRecord r = pixel(2);
    r.maskSourceID = projectID(1);
    return r;
  };
  const VersionCase cases[] = {
      {"version 27 reads", [] { return manifestOf(27); }, std::nullopt},
      {"version 22 refused", [] { return manifestOf(22); }, Case::version},
      {"version 26 refused", [] { return manifestOf(26); }, Case::version},
      {"version 0 refused", [] { return manifestOf(0); }, Case::version},
      {"version 28 refused", [] { return manifestOf(28); }, Case::version},
      {"version checked before colour space",
       [] {
         // Two things are wrong here. Expecting the version case fixes the order of checks: an
         // unsupported version is reported before the colour space, and a wrong colour space alone
         // gives invalid, as RecordRules shows.
         ProjectManifest m = manifestOf(30);
         m.colorSpace = u"Display P3"_s;
         return m;
       },
       Case::version},
      {"folder in version 1", [&] { return manifestOf(1, {folder(std::nullopt)}); }, Case::invalid},
      {"isGroup false in version 1",
       [&] {
         // The version gate looks at the value and not at the presence of the field: an explicit
         // false passes where true is refused.
         ProjectLayerRecord r = pixel();
         r.isGroup = false;
         return manifestOf(1, {r});
       },
       std::nullopt},
      {"parent in version 1",
       [&] {
         return manifestOf(1, {folder(std::nullopt), child()});
       },
       Case::invalid},
      {"folder in version 2",
       [&] {
         return manifestOf(2, {folder(std::nullopt), child()});
       },
       std::nullopt},
      {"half opacity in version 2",
       [&] { return manifestOf(2, {opaque(0.5, LayerBlendMode::normal)}); }, Case::invalid},
      {"multiply in version 2",
       [&] { return manifestOf(2, {opaque(1, LayerBlendMode::multiply)}); }, Case::invalid},
      {"half opacity in version 3",
       [&] { return manifestOf(3, {opaque(0.5, LayerBlendMode::multiply)}); }, std::nullopt},
      {"mask in version 3", [&] { return manifestOf(3, {masked(false)}); }, Case::invalid},
      {"mask in version 4", [&] { return manifestOf(4, {masked(false)}); }, std::nullopt},
      {"live mask in version 4",
       [&] {
         return manifestOf(4, {pixel(1), live()});
       },
       Case::invalid},
      {"live mask in version 5",
       [&] {
         return manifestOf(5, {pixel(1), live()});
       },
       std::nullopt},
      {"folder mask in version 5", [&] { return manifestOf(5, {masked(true)}); }, Case::invalid},
      {"folder mask in version 6", [&] { return manifestOf(6, {masked(true)}); }, std::nullopt},
      {"adjustment in version 6",
       [&] { return manifestOf(6, {adjustmentLayer(AdjustmentKind::levels)}); }, Case::invalid},
      {"adjustment in version 7",
       [&] { return manifestOf(7, {adjustmentLayer(AdjustmentKind::levels)}); }, std::nullopt},
      {"a guide in version 7", [&] { return guided(7, 1); }, Case::invalid},
      {"a guide in version 8", [&] { return guided(8, 1); }, std::nullopt},
      {"1,001 guides in version 8", [&] { return guided(8, 1001); }, Case::tooLarge},
      {"folder opacity in version 7", [&] { return manifestOf(7, {folder(0.5)}); }, Case::invalid},
      {"folder opacity in version 8", [&] { return manifestOf(8, {folder(0.5)}); }, std::nullopt},
      {"gaussian blur in version 8",
       [&] { return manifestOf(8, {adjustmentLayer(AdjustmentKind::gaussianBlur)}); },
       Case::invalid},
      {"gaussian blur in version 9",
       [&] { return manifestOf(9, {adjustmentLayer(AdjustmentKind::gaussianBlur)}); },
       std::nullopt},
      {"colour runs in version 9", [&] { return manifestOf(9, {textWith(true, false)}); },
       Case::invalid},
      {"colour runs in version 10", [&] { return manifestOf(10, {textWith(true, false)}); },
       std::nullopt},
      {"font runs in version 10", [&] { return manifestOf(10, {textWith(false, true)}); },
       Case::invalid},
      {"font runs in version 11", [&] { return manifestOf(11, {textWith(false, true)}); },
       std::nullopt},
      {"OpenEXR image in version 12", [&] { return manifestOf(12, {exr()}); }, Case::invalid},
      {"OpenEXR image in version 13", [&] { return manifestOf(13, {exr()}); }, std::nullopt},
      {"smoothing in version 13", [&] { return manifestOf(13, {shapeWith(true, false)}); },
       Case::invalid},
      {"smoothing in version 14", [&] { return manifestOf(14, {shapeWith(true, false)}); },
       std::nullopt},
      {"line style in version 14", [&] { return manifestOf(14, {shapeWith(false, true)}); },
       Case::invalid},
      {"line style in version 15", [&] { return manifestOf(15, {shapeWith(false, true)}); },
       std::nullopt},
      {"filter-layer settings in version 15",
       [&] { return manifestOf(15, {filterSettings(nullptr)}); }, Case::invalid},
      {"filter-layer settings in version 16",
       [&] { return manifestOf(16, {filterSettings(nullptr)}); }, std::nullopt},
      {"GIF layer in version 16", [&] { return manifestOf(16, {withGIF({})}); }, Case::invalid},
      {"GIF layer in version 17", [&] { return manifestOf(17, {withGIF({})}); }, std::nullopt},
      {"vignette settings in version 17",
       [&] { return manifestOf(17, {filterSettings("vignette")}); }, Case::invalid},
      {"vignette in version 18",
       [&] { return manifestOf(18, {adjustmentLayer(AdjustmentKind::vignette)}); }, std::nullopt},
      {"sharpen in version 18",
       [&] { return manifestOf(18, {adjustmentLayer(AdjustmentKind::sharpen)}); }, Case::invalid},
      {"sharpen settings in version 19",
       [&] { return manifestOf(19, {filterSettings("sharpen")}); }, std::nullopt},
      {"reduce noise in version 20",
       [&] { return manifestOf(20, {adjustmentLayer(AdjustmentKind::reduceNoise)}); },
       Case::invalid},
      {"reduce-noise settings in version 21",
       [&] { return manifestOf(21, {filterSettings("reduceNoise")}); }, std::nullopt},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.manifest()), c.expected);
  }
  // A plain pixel layer must pass in each of the versions 1 to 21, so a rule added for a later
  // version may not ask older manifests for something they lack.
  for (int version = 1; version <= 21; ++version) {
    SCOPED_TRACE(version);
    EXPECT_EQ(outcome(manifestOf(version, {pixel()})), std::nullopt);
  }
}

TEST(ProjectValidationTest, AdjustmentSettingsOutsideTheirRangesAreRefused) {
  struct SettingsCase {
    const char* name;
    std::function<void(LayerAdjustment&)> change;
    bool valid;
  };
  // NaN compares false with every number, so a check of the form value < low || value > high would
  // let it through; its row guards against that. Infinity and a radius of 0 test the two ends.
  const SettingsCase cases[] = {
      {"a blur radius of 4", [](LayerAdjustment& a) { a.blurRadius = 4; }, true},
      {"a NaN blur radius", [](LayerAdjustment& a) { a.blurRadius = std::nan(""); }, false},
      {"an infinite blur radius",
       [](LayerAdjustment& a) { a.blurRadius = std::numeric_limits<double>::infinity(); }, false},
      {"a blur radius of 0", [](LayerAdjustment& a) { a.blurRadius = 0; }, false},
      {"saturation 150 of the older form", [](LayerAdjustment& a) { a.saturation = 150; }, false},
      {"a filter-layer bloom radius of 0 on a blur layer",
       [](LayerAdjustment& a) {
         // The layer is a blur, yet its bloom radius is checked too, so filter-layer settings are
         // validated even when they belong to another effect.
         a.filterLayerSettings = FilterLayerSettings{};
         a.filterLayerSettings->bloomRadius = 0;
       },
       false},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectLayerRecord r = adjustmentLayer(AdjustmentKind::gaussianBlur);
    c.change(*r.adjustment);
    EXPECT_EQ(outcome(manifestOf(21, {r})), c.valid ? std::nullopt : std::optional(Case::invalid));
  }
}

TEST(ProjectValidationTest, VersionErrorNamesTheVersionAndTheSupportedOnes) {
  try {
    // Version 22 lies in the gap between the two supported sets, 1–21 and 27. The message is
    // compared in full, including the en dash, so a change to the wording or to the supported
    // versions has to be made here too.
    validateManifest(manifestOf(22));
    FAIL() << "version 22 was accepted";
  } catch (const ProjectError& error) {
    EXPECT_EQ(error.foundVersion(), 22);
    EXPECT_EQ(error.message(),
              u"This project uses format version 22. This app supports versions 1–21 and 27."_s);
  }
}

TEST(ProjectValidationTest, RecordRules) {
  // Applies one change to a valid pixel layer. The default of version 21 opens the version gates
  // of the table above, so a refusal comes from the record rule.
  const auto with = [](std::function<void(ProjectLayerRecord&)> change, int version = 21) {
    ProjectLayerRecord r = pixel();
    change(r);
    return manifestOf(version, {r});
  };
  // The change runs before withGIF, which then fills in the source file name if the change left it
  // empty.
  const auto gifWith = [](std::function<void(ProjectGIFRecord&)> change) {
    ProjectGIFRecord gif;
    change(gif);
    return manifestOf(21, {withGIF(gif)});
  };
  // Some rows pin exact edges. Opacity -0.0 equals 0 in floating point and passes, while -0.1 does
  // not. A name of 16,384 letters "a" is 16,384 UTF-8 bytes and passes; one more is refused. The
  // image file must be the bare name derived from the layer's own id, so another id, lower case or
  // a leading ../ is refused.
  const VersionCase cases[] = {
      {"canvas 30,001 wide",
       [] {
         // With a height of 10 the canvas has just 300,010 pixels, so the side length and not the
         // area makes it too large.
         ProjectManifest m = manifestOf(21);
         m.width = 30001;
         m.height = 10;
         return m;
       },
       Case::tooLarge},
      {"colour space",
       [] {
         ProjectManifest m = manifestOf(21);
         m.colorSpace = u"srgb"_s;
         return m;
       },
       Case::invalid},
      {"resolution 0",
       [] {
         ProjectManifest m = manifestOf(21);
         m.resolution = 0;
         return m;
       },
       Case::invalid},
      {"opacity absent", [&] { return with([](auto& r) { r.opacity.reset(); }); }, std::nullopt},
      {"opacity 1.5", [&] { return with([](auto& r) { r.opacity = 1.5; }); }, Case::invalid},
      {"opacity -0.1", [&] { return with([](auto& r) { r.opacity = -0.1; }); }, Case::invalid},
      {"opacity -0", [&] { return with([](auto& r) { r.opacity = -0.0; }); }, std::nullopt},
      {"opacity NaN", [&] { return with([](auto& r) { r.opacity = std::nan(""); }); },
       Case::invalid},
      {"name of spaces and line breaks",
       [&] { return with([](auto& r) { r.name = u" \n\t "_s; }); }, Case::invalid},
      {"name of 16,384 bytes", [&] { return with([](auto& r) { r.name = QString(16384, u'a'); }); },
       std::nullopt},
      {"name of 16,385 bytes", [&] { return with([](auto& r) { r.name = QString(16385, u'a'); }); },
       Case::invalid},
      {"image file of another id",
       [&] { return with([](auto& r) { r.imageFile = uuidText(projectID(9)) + u".png"_s; }); },
       Case::invalid},
      {"image file lower-case",
       [&] {
         return with([](auto& r) {
           // The id needs letters: one made of digits alone would read the same after toLower, and
           // the row would test nothing.
           r.id = QUuid(u"{abcdef12-3456-4789-abcd-ef1234567890}"_s);
           r.imageFile = uuidText(r.id).toLower() + u".png"_s;
         });
       },
       Case::invalid},
      {"image file with a path",
       [&] { return with([](auto& r) { r.imageFile = u"../"_s + *r.imageFile; }); }, Case::invalid},
      {"mask enabled without mask", [&] { return with([](auto& r) { r.maskEnabled = true; }); },
       Case::invalid},
      {"active layer unknown",
       [&] {
         ProjectManifest m = manifestOf(21, {pixel()});
         m.activeLayerID = projectID(9);
         return m;
       },
       Case::invalid},
      {"same id twice",
       [&] {
         return manifestOf(21, {pixel(1), pixel(1)});
       },
       Case::invalid},
      {"deleted frames [2, 2]",
       [&] { return gifWith([](auto& g) {
               g.deletedFrameIndices = {2, 2};
             }); }, Case::invalid},
      {"deleted frame 4096",
       [&] { return gifWith([](auto& g) { g.deletedFrameIndices = {4096}; }); }, Case::invalid},
      {"edited frame 3 as 03",
       [&] {
         // The file name has to spell the index in plain decimal. Frame 3 is refused as frame-03
         // and accepted as frame-3 in the next row, so one frame cannot go by two names.
         return gifWith([](auto& g) {
           g.framePixels = {{3, uuidText(projectID(1)) + u".frame-03.png"_s}};
         });
       },
       Case::invalid},
      {"edited frame 3 as 3",
       [&] {
         return gifWith([](auto& g) {
           g.framePixels = {{3, uuidText(projectID(1)) + u".frame-3.png"_s}};
         });
       },
       std::nullopt},
      {"empty frame order",
       [&] { return gifWith([](auto& g) { g.frameOrder = std::vector<GIFFrameReference>{}; }); },
       Case::invalid},
      {"timing delay too short",
       [&] {
         return gifWith([](auto& g) {
           ProjectGIFTimingRecord t;
           t.uniformDelay = 0.01;
           g.timing = t;
         });
       },
       Case::invalid},
      {"GIF on a text layer",
       [&] {
         // Text passes on a pixel layer and so does a GIF record, but one layer may not have both.
         ProjectLayerRecord r = withGIF({});
         r.text = LayerTextStyle{};
         return manifestOf(21, {r});
       },
       Case::invalid},
      {"invalid text style",
       [&] {
         return with([](auto& r) {
           LayerTextStyle style;
           style.fontSize = 0.5;
           r.text = style;
         });
       },
       Case::invalid},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.manifest()), c.expected);
  }
}

} // namespace
} // namespace velmora
