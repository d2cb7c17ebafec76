/*
 * Turns Photoshop type-layer blocks into an editable text style plus the anchor, rotation and flip
 * needed to place it, and reads artboard rectangles from their blocks. PSDText::source checks the
 * block's header and transform, reads its text descriptor, then lets applyEngineStyle fill the
 * style from the parsed engine data, scaled by the transform. The resulting Source later renders
 * itself in placement, which works back from the anchor to the layer's origin. Text that cannot be
 * represented yields none, so the caller must be ready for that; lesser losses become notes.
 */
#include "io/psd/PSDText.h"

#include "io/psd/DescriptorReader.h"
#include "io/psd/EngineDataParser.h"
#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "render/text/StyledTextLayout.h"
#include "render/text/TextRenderer.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>

namespace velmora {

namespace {

// The order of the keys is their priority: the first one present wins, even if its block later
// proves unreadable. The result is a view and not a copy, so `blocks` must outlive it.
std::optional<QByteArrayView> firstBlock(const PSDText::Blocks& blocks,
                                         std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const auto found = blocks.constFind(QLatin1String(key)); found != blocks.constEnd())
      return *found;
  return std::nullopt;
}

/// A cursor over a block's big-endian numbers; every read checks the end.
struct BlockCursor {
  QByteArrayView data;
  std::int64_t offset = 0;

  // Comparing against the bytes left, instead of adding `count` to `offset`, cannot overflow, and
  // an offset already past the end simply answers false.
  bool has(std::int64_t count) const { return count >= 0 && data.size() - offset >= count; }
  std::optional<std::uint16_t> uint16() {
    if (!has(2))
      return std::nullopt;
    const auto value = qFromBigEndian<quint16>(data.data() + offset);
    offset += 2;
    return value;
  }
  std::optional<double> float64() {
    if (!has(8))
      return std::nullopt;
    const auto bits = qFromBigEndian<quint64>(data.data() + offset);
    // The bits are swapped as an integer and then copied into the double, since a byte-swapped
    // value must not pass through a floating-point variable and the block's bytes need not be
    // aligned.
    offset += 8;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

/// The member reached by following `path` through nested dictionaries, in
/// place; null when some step is not a dictionary holding that key.
const Engine* engineAt(const Engine& source, std::initializer_list<const char*> path) {
  const Engine* at = &source;
  for (const char* key : path) {
    if (at->kind != Engine::Kind::dict)
      return nullptr;
    const auto found = at->dict.find(QLatin1String(key));
    if (found == at->dict.end())
      return nullptr;
    at = &found->second;
  }
  return at;
}

// None when `source` is no dictionary, the key is missing or the value has another kind, so each
// caller picks its own default. For a non-dictionary the search result is set to end(), which lets
// one test cover every case.
std::optional<double> engineNumber(const Engine& source, const char* key) {
  const auto found =
      source.kind == Engine::Kind::dict ? source.dict.find(QLatin1String(key)) : source.dict.end();
  if (found == source.dict.end() || found->second.kind != Engine::Kind::number)
    return std::nullopt;
  return found->second.number;
}

std::optional<bool> engineBool(const Engine& source, const char* key) {
  const auto found =
      source.kind == Engine::Kind::dict ? source.dict.find(QLatin1String(key)) : source.dict.end();
  if (found == source.dict.end() || found->second.kind != Engine::Kind::boolean)
    return std::nullopt;
  return found->second.boolean;
}

/// A number rounded half away from zero as an index; none outside ±2^53.
std::optional<std::int64_t> roundedIndex(double value) {
  // The bound also keeps the cast defined: converting a double that does not fit in 64 bits is
  // undefined behaviour.
  if (!std::isfinite(value) || std::abs(value) > 9.0e15)
    return std::nullopt;
  return std::int64_t(std::round(value));
}

// Elements that are not numbers are dropped, not replaced by zero, so the result can be shorter
// than the list. This matters to engineColor, which picks its reading by the count.
std::vector<double> numbersOf(const Engine& list) {
  std::vector<double> values;
  for (const Engine& element : list.array)
    if (element.kind == Engine::Kind::number)
      values.push_back(element.number);
  return values;
}

/// The style sheet of a run: its "StyleSheet" → "StyleSheetData", else the run itself.
const Engine& styleSheetOf(const Engine& run) {
  if (const Engine* sheet = engineAt(run, {"StyleSheet", "StyleSheetData"}))
    return *sheet;
  return run;
}

/// What is compared between style runs to tell whether they all look alike.
struct EngineRunStyle {
  double font = 0, fontSize = 0, tracking = 0, leading = 0;
  bool autoLeading = true;
  double horizontalScale = 1, verticalScale = 1;
  bool fauxBold = false, fauxItalic = false;
  std::array<double, 3> color{0, 0, 0};

  // Absent members take fixed defaults, so a run that omits "AutoLeading" equals one that says
  // true. Colours are compared after engineColor, so 255 and 1 count as the same full component.
  explicit EngineRunStyle(const Engine& run) {
    const Engine& sheet = styleSheetOf(run);
    font = engineNumber(sheet, "Font").value_or(0);
    fontSize = engineNumber(sheet, "FontSize").value_or(0);
    tracking = engineNumber(sheet, "Tracking").value_or(0);
    leading = engineNumber(sheet, "Leading").value_or(0);
    autoLeading = engineBool(sheet, "AutoLeading").value_or(true);
    horizontalScale = engineNumber(sheet, "HorizontalScale").value_or(1);
    verticalScale = engineNumber(sheet, "VerticalScale").value_or(1);
    fauxBold = engineBool(sheet, "FauxBold").value_or(false);
    fauxItalic = engineBool(sheet, "FauxItalic").value_or(false);
    if (const Engine* values = engineAt(sheet, {"FillColor", "Values"});
        values && values->kind == Engine::Kind::array)
      color = PSDText::engineColor(numbersOf(*values));
  }
  friend bool operator==(const EngineRunStyle&, const EngineRunStyle&) = default;
};

// Accepts both 0 … 1 and 0 … 255 scales, told apart by the value alone: 0.5 stays 0.5, 128 becomes
// about 0.502, and 1 means full, not 1/255. NaN fails the first comparison and becomes 0; negative
// values clamp to 0.
double colorComponent(double x) {
  if (x > 1)
    return std::min(x, 255.0) / 255;
  return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}

} // namespace

QString PSDText::cleanText(QString text) {
  qsizetype first = 0;
  while (first < text.size() && (text[first] == QChar(0xFEFF) || text[first] == QChar(0)))
    ++first;
  qsizetype last = text.size();
  while (last > first && text[last - 1] == QChar(0))
    --last;
  // Only the ends are trimmed; the bound on `last` makes a string of nothing but such characters
  // come out empty. Pairs must be replaced before single returns, or "A\r\nB" would gain a blank
  // line instead of becoming "A\nB".
  text = text.mid(first, last - first);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

std::array<double, 3> PSDText::engineColor(const std::vector<double>& values) {
  if (values.empty())
    return {0, 0, 0};
  if (values.size() <= 2) {
    const double grey = colorComponent(values[0]);
    return {grey, grey, grey};
  }
  // With four or more values the first is skipped, so {1, 0.2, 0.4, 0.6} gives {0.2, 0.4, 0.6};
  // with exactly three, all are used. At least three values remain from `first` in both cases.
  const std::size_t first = values.size() >= 4 ? 1 : 0;
  return {colorComponent(values[first]), colorComponent(values[first + 1]),
          colorComponent(values[first + 2])};
}

// Writes over a style the caller has already given starting values: whatever the engine data lacks
// or holds in an unusable form keeps them, apart from font size and alignment, which have defaults
// here. `scale` converts engine lengths to document pixels, and `notes` gathers what was lost.
void PSDText::applyEngineStyle(const Engine& engine, LayerTextStyle& style, double scale,
                               QStringList& notes) {
  // Everything is read in place: engine data can hold millions of values.
  static const std::vector<Engine> noRuns;
  const Engine* runArray = engineAt(engine, {"EngineDict", "StyleRun", "RunArray"});
  const std::vector<Engine>& runs =
      runArray && runArray->kind == Engine::Kind::array ? runArray->array : noRuns;
  const Engine& firstRun = runs.empty() ? engine : runs.front();

  const Engine* sheet = engineAt(firstRun, {"StyleSheet", "StyleSheetData"});
  const Engine& source = sheet ? *sheet : runArray ? *runArray : firstRun;

  const double fontSize = engineNumber(source, "FontSize").value_or(12);
  // An unusable size ends the whole import of the style, so the caller's font, size, colour and
  // alignment all stay, and no note is added here.
  if (!(std::isfinite(fontSize) && fontSize > 0))
    return;
  style.fontSize = std::clamp(scale * fontSize, 1.0, 2000.0);

  // "Font" is a position in the document-wide font list, not a name. An index outside the list or
  // an empty name leaves the caller's font in place.
  if (const std::optional<std::int64_t> index =
          roundedIndex(engineNumber(source, "Font").value_or(0))) {
    const Engine* fonts = engineAt(engine, {"ResourceDict", "FontSet"});
    if (fonts && fonts->kind == Engine::Kind::array && *index >= 0 &&
        *index < std::int64_t(fonts->array.size())) {
      const Engine* name = engineAt(fonts->array[std::size_t(*index)], {"Name"});
      if (name && name->kind == Engine::Kind::string && !name->string.isEmpty())
        style.fontName = name->string;
    }
  }

  if (const Engine* values = engineAt(source, {"FillColor", "Values"});
      values && values->kind == Engine::Kind::array && !values->array.empty()) {
    const std::array<double, 3> color = engineColor(numbersOf(*values));
    style.red = color[0];
    style.green = color[1];
    style.blue = color[2];
  }

  const double tracking = engineNumber(source, "Tracking").value_or(0);
  // Tracking is in thousandths of the font size, so it relies on style.fontSize having been scaled
  // above: at 24 pixels a tracking of 50 becomes 1.2. Applying `scale` again would count it twice.
  if (std::isfinite(tracking))
    style.tracking = std::clamp(style.fontSize * tracking / 1000, -100.0, 1000.0);

  // Comparing the optional with false means a missing "AutoLeading" counts as automatic, and the
  // caller's leading is then left alone.
  if (engineBool(source, "AutoLeading") == false) {
    const std::optional<double> leading = engineNumber(source, "Leading");
    if (leading && std::isfinite(*leading) && *leading > 0)
      style.leading = std::min(scale * *leading, 5000.0);
  }

  if (engineBool(source, "FauxBold") == true || engineBool(source, "FauxItalic") == true)
    notes.append(localized("Faux bold or faux italic was omitted."));

  // Runs are compared one at a time with the first and the search stops at the first difference,
  // so at most one note is added and no list of styles is built.
  if (runs.size() >= 2) {
    const EngineRunStyle first(runs.front());
    for (std::size_t i = 1; i < runs.size(); ++i) {
      if (!(EngineRunStyle(runs[i]) == first)) {
        notes.append(localized("Only the first text style was kept."));
        break;
      }
    }
  }

  // Alignment comes from the first paragraph run alone. When there is none, the same path is tried
  // from the root of the engine data, and a missing value ends up as 0, left.
  const Engine* paragraphs = engineAt(engine, {"EngineDict", "ParagraphRun", "RunArray"});
  const Engine& paragraph =
      paragraphs && paragraphs->kind == Engine::Kind::array && !paragraphs->array.empty()
          ? paragraphs->array.front()
          : engine;
  double justification = 0;
  if (const Engine* value = engineAt(paragraph, {"ParagraphSheet", "Properties", "Justification"});
      value && value->kind == Engine::Kind::number)
    justification = value->number;
  switch (roundedIndex(justification).value_or(0)) {
  case 0:
    style.alignment = TextAlignment::left;
    break;
  case 1:
    style.alignment = TextAlignment::right;
    break;
  case 2:
    style.alignment = TextAlignment::center;
    break;
  default:
    style.alignment = TextAlignment::left;
    notes.append(localized("Full justification was imported as left alignment."));
    break;
  }
}

// Gives none for text that could not stay editable with the same look: vertical text, skewed or
// unevenly scaled text, and empty or overlong text. It also gives none when the header or
// descriptor cannot be read.
std::optional<PSDText::Source> PSDText::source(const Blocks& blocks) {
  const std::optional<QByteArrayView> block = firstBlock(blocks, {"TySh", "tySh"});
  if (!block || block->size() > maxBlockSize)
    return std::nullopt;
  BlockCursor cursor{*block};
  // A read past the end gives none, which also differs from 1, so a truncated block is refused by
  // the same test. The later check for 50 works the same way.
  if (cursor.uint16() != 1)
    return std::nullopt;
  double t[6];
  for (double& value : t) {
    const std::optional<double> read = cursor.float64();
    if (!read || !std::isfinite(*read))
      return std::nullopt;
    value = *read;
  }
  const auto [xx, xy, yx, yy, tx, ty] = std::tuple(t[0], t[1], t[2], t[3], t[4], t[5]);
  if (cursor.uint16() != 50)
    return std::nullopt;
  // The descriptor starts right after the header, at byte 52: two 2-byte numbers and six 8-byte
  // ones.
  DescriptorReader reader(*block, cursor.offset);
  const std::optional<DescriptorMap> text = reader.readDescriptor(true);
  if (!text)
    return std::nullopt;
  if (const auto orientation = text->find(QStringLiteral("Ornt"));
      orientation != text->end() &&
      orientation->second.kind == DescriptorValue::Kind::enumeration &&
      orientation->second.text == QLatin1String("Vrtc"))
    return std::nullopt;

  // `v` is the scale along the text's first axis. Writing the test as !(v > …) refuses NaN as well
  // as zero, which guards the divisions by `v` below.
  const double v = std::hypot(xx, yx);
  if (!(v > 0.000001) || !std::isfinite(v))
    return std::nullopt;
  // `f` is the signed scale across the first axis; a negative value means the text is mirrored.
  // For xx = 2, yy = -2 and no cross terms, v is 2 and f is -2.
  const double f = (xx / v) * yy - (yx / v) * xy;
  if (!(std::abs(f) > 0.000001))
    return std::nullopt;
  // A layer holds only one scale, a rotation and a flip, so skew and uneven scaling may reach 2%
  // of the larger scale. With xx = 2 the limit is 0.04: yy = 1.97 passes, yy = 1.9 is refused.
  const double w = 0.02 * std::max(v, std::abs(f));
  if (std::abs((xx / v) * xy + (yx / v) * yy) > w || std::abs(v - std::abs(f)) > w)
    return std::nullopt;

  QStringList notes;
  // The warp follows the text descriptor, so reading resumes where that reader stopped. A missing
  // or unreadable warp does not reject the text; it only means no note.
  BlockCursor rest{*block, reader.offset()};
  if (rest.has(2) && rest.uint16() == 1) {
    DescriptorReader warpReader(*block, rest.offset);
    if (const std::optional<DescriptorMap> warp = warpReader.readDescriptor(true)) {
      const auto style = warp->find(QStringLiteral("warpStyle"));
      if (style != warp->end() && style->second.kind == DescriptorValue::Kind::enumeration &&
          style->second.text != QLatin1String("warpNone") &&
          style->second.text != QLatin1String("none"))
        notes.append(localized("The Photoshop text warp was omitted."));
    }
  }

  std::optional<Engine> engine;
  if (const auto data = text->find(QStringLiteral("EngineData"));
      data != text->end() && data->second.kind == DescriptorValue::Kind::data) {
    bool tooMany = false;
    engine = EngineDataParser::parse(data->second.data, &tooMany);
    if (tooMany)
      notes.append(localized("The text’s style data holds more values than can be read, so the "
                             "text keeps the starting style."));
  }

  // The descriptor's own text is preferred and the engine data's copy is only a fallback. A
  // descriptor text that is empty once cleaned still counts as found, so the layer is refused
  // without trying the engine data.
  std::optional<QString> content;
  for (const char* key : {"Txt ", "Txt"}) {
    const auto item = text->find(QLatin1String(key));
    if (item != text->end() && item->second.kind == DescriptorValue::Kind::text) {
      content = cleanText(item->second.text);
      break;
    }
  }
  if (!content && engine) {
    const Engine* editorText = engineAt(*engine, {"EngineDict", "Editor", "Text"});
    if (editorText && editorText->kind == Engine::Kind::string)
      content = cleanText(editorText->string);
  }
  if (!content || content->isEmpty() || content->size() > maxTextLength)
    return std::nullopt;

  // These are the starting values applyEngineStyle builds on. The size of 72 survives only when
  // engine data exists but its font size is unusable; without engine data the size is 12 times the
  // scale.
  Source result;
  LayerTextStyle& style = result.style;
  style.content = *content;
  style.fontName = QStringLiteral("Helvetica");
  style.fontSize = 72;
  style.red = style.green = style.blue = 0;
  style.alignment = TextAlignment::left;
  style.tracking = 0;
  style.leading = 0;
  style.boxSize.reset();
  style.colorRuns.reset();
  style.fontRuns.reset();
  if (engine)
    applyEngineStyle(*engine, style, v, notes);
  else
    style.fontSize = std::clamp(12 * v, 1.0, 2000.0);

  const std::optional<QRectF> bounds = descriptorRect(QStringLiteral("bounds"), *text);
  const std::optional<QRectF> boundingBox = descriptorRect(QStringLiteral("boundingBox"), *text);
  // Text counts as boxed only when its frame exceeds the extent of the text by more than 4 units
  // in both directions; otherwise it is treated as point text anchored at the transform's
  // translation.
  if (bounds && boundingBox) {
    const QRectF b = bounds->normalized();
    const QRectF bb = boundingBox->normalized();
    if (b.width() > bb.width() + 4 && b.height() > bb.height() + 4 && b.width() > 1 &&
        b.height() > 1) {
      style.boxSize = QSizeF(b.width() * v + 24, b.height() * v + 24);
      if (!style.isValid())
        return std::nullopt;
      // The frame's top left corner is mapped with a second axis rebuilt from the first one and
      // the flip, not with xy and yy, so it agrees with the rotation and flip stored below even
      // when a slight skew was accepted.
      const double s = f < 0 ? -1 : 1;
      result.documentAnchor =
          QPointF(tx + xx * b.left() - yx * s * b.top(), ty + yx * b.left() + xx * s * b.top());
      result.anchorIsFrame = true;
    }
  }
  if (!result.anchorIsFrame)
    result.documentAnchor = QPointF(tx, ty);
  if (!style.isValid())
    return std::nullopt;
  result.notes = std::move(notes);
  result.rotation = std::atan2(yx / v, xx / v) * 180 / std::numbers::pi;
  result.flipY = f < 0;
  return result;
}

std::optional<QRectF> PSDText::artboardRect(const Blocks& blocks) {
  const std::optional<QByteArrayView> block = firstBlock(blocks, {"artb", "artd", "abdd"});
  if (!block)
    return std::nullopt;
  DescriptorReader reader(*block);
  const std::optional<DescriptorMap> descriptor = reader.readDescriptor(true);
  if (!descriptor)
    return std::nullopt;
  const std::optional<QRectF> rect = descriptorRect(QStringLiteral("artboardRect"), *descriptor);
  // The sides are measured by absolute value because the edges may be stored in reverse order; the
  // rectangle is returned as read, without normalising. The negated tests also refuse NaN.
  if (!rect || !(std::abs(rect->width()) >= 1) || !(std::abs(rect->height()) >= 1))
    return std::nullopt;
  return rect;
}

// Distance from the top of the rendered image to the first line's baseline, which is what point
// text is anchored by. `width` and `height` are the image's, inset included.
double PSDText::baselineOffset(const LayerTextStyle& style, int width, int height) {
  LayerTextStyle laid = style;
  // Empty content would give no line to measure, so a space stands in for it on a copy of the
  // style.
  if (laid.content.isEmpty())
    laid.content = QStringLiteral(" ");
  const StyledTextLayout layout(laid, std::max(width - 2 * TextRenderer::inset, 1.0));
  // When not even one line fits, the baseline is estimated at 80% of the font size below the
  // inset: 16 pixels for a size of 20.
  if (layout.lineCount() < 1 ||
      layout.linesWithin(std::max(height - 2 * TextRenderer::inset, 1.0)) < 1)
    return style.fontSize * 0.8 + TextRenderer::inset;
  return TextRenderer::inset + layout.lineHeight() - TextRenderer::descent(laid);
}

// Renders the text unrotated, finds the anchor's position in that image, and solves for the origin
// that puts this point on documentAnchor once the layer is flipped and rotated about its centre.
// Throws when the resulting transform is not valid.
PSDText::Source::Placement
PSDText::Source::placement(const std::function<void(double)>& drawn) const {
  QImage thumbnail;
  PixelImage image = TextRenderer::render(style, drawn, &thumbnail);
  const double a = image.width();
  const double c = image.height();
  double ex = TextRenderer::inset;
  double ey = TextRenderer::inset;
  // Point text is anchored on its baseline at the left, middle or right according to alignment, so
  // the anchor must follow the same choice; a frame is anchored at its inset corner whatever the
  // alignment.
  if (!anchorIsFrame) {
    if (style.alignment == TextAlignment::center)
      ex = a / 2;
    else if (style.alignment == TextAlignment::right)
      ex = a - TextRenderer::inset;
    ey = baselineOffset(style, int(a), int(c));
  }
  const double theta = rotation * std::numbers::pi / 180;
  // The anchor is taken relative to the centre and mirrored before it is rotated, since the flip
  // belongs to the unrotated image.
  const double dx = ex - a / 2;
  const double dy = flipY ? -(ey - c / 2) : ey - c / 2;
  LayerTransform transform;
  // Subtracting the rotated offset gives the centre, and half the size then gives the corner. For
  // a 200 × 100 image turned by 90°, with the anchor at (500, 300) and an offset of (0, 20), the
  // rotated offset is (-20, 0), the centre (520, 300) and the origin (420, 250).
  transform.origin =
      QPointF(documentAnchor.x() - (dx * std::cos(theta) - dy * std::sin(theta)) - a / 2,
              documentAnchor.y() - (dx * std::sin(theta) + dy * std::cos(theta)) - c / 2);
  // The layer keeps the image's pixel size because the Photoshop scale is already part of the font
  // size and box; scaling here would apply it twice.
  transform.size = QSizeF(a, c);
  transform.rotation = rotation;
  transform.flipX = false;
  transform.flipY = flipY;
  transform.sampling = LayerSampling::high;
  if (!transform.isValid())
    throw ProjectError::tooLarge();
  return {std::move(image), std::move(thumbnail), transform};
}

} // namespace velmora
