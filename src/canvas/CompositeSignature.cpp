/*
 * Describes what the canvas shows as lists of text entries, one group for each drawn layer, so
 * that two states can be compared without looking at pixels. The Printer walks the layers in
 * drawing order and gathers each one's heading, clipping sources, folder masks, own pixels and
 * adjustment. The memo keeps each printed part beside the inputs it was printed from, and text is
 * made again only when those inputs differ. Drafts in progress get an entry with a fresh random
 * id, which keeps them from matching an earlier signature. The order then lets callers take the
 * entries below a given layer.
 */
#include "canvas/CompositeSignature.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/ExactAdjustments.h"
#include "canvas/SharedOptional.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "model/layers/LayerList.h"
#include "model/layers/LayerOrder.h"
#include "render/paint/BrushStroke.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

/// Folders and sources looked through above a layer at most.
constexpr int maximumDepth = 64;

// Seventeen significant digits tell any two different doubles apart; 0.1 prints as
// 0.10000000000000001.
QString number(double value) {
  return QString::number(value, 'g', 17);
}

// QJsonObject keeps its keys sorted, so equal objects print equal text whatever order they were
// filled in.
QString printed(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

/// A placement printed number by number: each value at full precision, so
/// different placements print different text (as their JSON would, at a
/// fraction of its cost over thousands of layers).
QString printedPlacement(const LayerTransform& t) {
  // Origin (10, 20), size 300 by 200, no rotation, flipped in x, with sampling value 0, prints as
  // "10 20 300 200 0 flipX 0".
  QString text;
  text.reserve(128);
  for (const double value : {t.origin.x(), t.origin.y(), t.size.width(), t.size.height()})
    text += number(value) + QLatin1Char(' ');
  text += number(t.rotation);
  text += t.flipX ? QStringLiteral(" flipX") : QString();
  text += t.flipY ? QStringLiteral(" flipY") : QString();
  text += QLatin1Char(' ') + QString::number(int(t.sampling));
  return text;
}

// The new id makes each entry differ from the one before, even for an unchanged draft. The leading
// word is what isTransient looks for.
QString transientEntry() {
  return QStringLiteral("transient ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Covers the half and single precision formats. Integer formats answer false, including RGBA64
// with its 16 bits a channel.
bool isFloatFormat(QImage::Format format) {
  return format == QImage::Format_RGBA16FPx4 || format == QImage::Format_RGBA16FPx4_Premultiplied ||
         format == QImage::Format_RGBX16FPx4 || format == QImage::Format_RGBA32FPx4 ||
         format == QImage::Format_RGBA32FPx4_Premultiplied || format == QImage::Format_RGBX32FPx4;
}

} // namespace

/// Everything the entries of a layer's own pixels are printed from.
struct SignatureOwnInputs {
  // Tells the printed cases apart: no active effect, the settings themselves, a preview still
  // absent, or a preview identified by its serial.
  enum class Effects { none, plain, previewMissing, preview };
  bool hasImage = false;
  std::uint64_t image = 0;
  bool hasDeep = false;
  std::uint64_t deep = 0;
  LayerTransform shown;
  double opacity = 1;
  bool hasMask = false;
  std::uint64_t maskImage = 0;
  std::uint64_t maskThumbnail = 0;
  bool maskEnabled = false;
  // Empty when the mask has no placement of its own to show, which prints as "layer".
  std::optional<LayerTransform> maskPlacement;
  Effects effectsKind = Effects::none;
  SharedOptional<LayerEffects> effects;
  std::uint64_t preview = 0;
  double inset = 0;
  std::optional<LayerTransform> previewPlacement;
  // Compares every field. A value that is printed but not held here could change without the kept
  // text being printed again.
  friend bool operator==(const SignatureOwnInputs&, const SignatureOwnInputs&) = default;
};

/// Everything a folder mask's entry is printed from.
struct SignatureFolderInputs {
  std::uint64_t maskImage = 0;
  bool maskEnabled = false;
  LayerTransform shown;
  // The folder's id is printed too but not compared, because the memo already keys the parts by
  // it.
  friend bool operator==(const SignatureFolderInputs&, const SignatureFolderInputs&) = default;
};

namespace {

// Works from the inputs alone, so equal inputs give equal text and the kept entries can stand in
// for a new print.
QStringList printedOwnEntries(const SignatureOwnInputs& in) {
  QStringList entries;
  QString image = QStringLiteral("image ");
  image += in.hasImage ? QString::number(in.image) : QStringLiteral("none");
  if (in.hasDeep)
    image += QStringLiteral(" deep ") + QString::number(in.deep);
  image += QLatin1Char(' ') + printedPlacement(in.shown);
  image += QLatin1Char(' ') + number(in.opacity);
  entries.append(image);
  if (in.hasMask)
    entries.append(
        QStringLiteral("mask ") + QString::number(in.maskImage) + QLatin1Char(' ') +
        QString::number(in.maskThumbnail) +
        (in.maskEnabled ? QStringLiteral(" on ") : QStringLiteral(" off ")) +
        (in.maskPlacement ? printedPlacement(*in.maskPlacement) : QStringLiteral("layer")));
  switch (in.effectsKind) {
  case SignatureOwnInputs::Effects::none:
    break;
  case SignatureOwnInputs::Effects::plain:
    // ownInputs fills the effects whenever it chooses plain, which this dereference relies on.
    entries.append(QStringLiteral("effects ") + printed(in.effects->toJson()));
    break;
  case SignatureOwnInputs::Effects::previewMissing:
    entries.append(QStringLiteral("effects preview none"));
    break;
  case SignatureOwnInputs::Effects::preview:
    entries.append(QStringLiteral("effects preview ") + QString::number(in.preview) +
                   QLatin1Char(' ') + number(in.inset) +
                   (in.previewPlacement ? QLatin1Char(' ') + printedPlacement(*in.previewPlacement)
                                        : QString()));
    break;
  }
  return entries;
}

} // namespace

/// The printed parts of one layer, each with the inputs it was printed from.
struct CompositeSignatureMemo::Parts {
  // Empty until the first heading is printed, so a mode of 0 is not mistaken for one already
  // printed.
  std::optional<int> blendMode;
  QString heading;
  std::optional<SignatureOwnInputs> own;
  QStringList ownEntries;
  std::optional<SignatureFolderInputs> folder;
  QString folderEntry;
  SharedOptional<LayerAdjustment> adjustment;
  QString adjustmentEntry;
  /// The generation of the memo's last signature that used these parts.
  std::uint64_t used = 0;
};

// Defined after Parts, as is the destructor, because destroying the hash needs the complete type.
CompositeSignatureMemo::CompositeSignatureMemo()
    : parts_(std::make_unique<QHash<QUuid, Parts>>()) {}

CompositeSignatureMemo::~CompositeSignatureMemo() = default;

// Resolves the order again only when the document's list no longer shares its data with the copy
// kept from the last run. The made_ flag forces the first run.
void DrawingOrderMemo::update(const CanvasDocument& document) {
  if (made_ && document.layers.isSharedWith(layers_))
    return;
  // As CanvasDocument::layersInDrawingOrder, with the layers shown from the same resolution.
  const LayerOrder::Resolution resolution = LayerOrder::resolve(document.layers);
  QHash<QUuid, qsizetype> indexByID;
  indexByID.reserve(document.layers.size());
  for (qsizetype i = 0; i < document.layers.size(); ++i)
    indexByID.insert(document.layers[i].id, i);
  // Looking up an unknown id would give index 0, so this relies on the resolution naming only ids
  // from the same list.
  drawn_.clear();
  drawn_.reserve(resolution.drawable.size());
  for (const QUuid& id : resolution.drawable)
    drawn_.appendSharedFrom(document.layers, indexByID.value(id));
  visible_ = resolution.visible;
  layers_ = document.layers;
  made_ = true;
  ++resolutions_;
}

// The reference points into the memo, and a later call with a changed layer list rewrites what it
// refers to.
const LayerList& DrawingOrderMemo::drawn(const CanvasDocument& document) {
  update(document);
  return drawn_;
}

// Shares its update with drawn, so asking for both on an unchanged document resolves the order
// once.
const QSet<QUuid>& DrawingOrderMemo::visible(const CanvasDocument& document) {
  update(document);
  return visible_;
}

qsizetype CompositeSignatureMemo::keptLayers() const {
  return parts_->size();
}

namespace {

// Serves one call of CompositeSignature::of. It holds references and layer pointers into the
// caller's document, so it must not outlive that call.
struct Printer {
  using Parts = CompositeSignatureMemo::Parts;
  const CanvasDocument& document;
  const CompositeDisplay& display;
  const CanvasDrafts* drafts;
  // Filled before the first layer is printed; the folder and source walks find their layers
  // through it.
  QHash<QUuid, const ImageLayer*> layersByID;
  QHash<QUuid, Parts>& memo;
  std::uint64_t& printedParts;
  std::uint64_t generation;
  // Counts the distinct layers whose parts this signature used, which sweep weighs against the
  // memo's size.
  qsizetype touched = 0;

  // Adds empty parts for a new id and counts a layer once per generation, however often it is
  // asked for. Use the reference before the next call, since an insertion into the QHash can move
  // its values.
  Parts& partsOf(const QUuid& id) {
    Parts& parts = memo[id];
    if (parts.used != generation) {
      parts.used = generation;
      ++touched;
    }
    return parts;
  }

  /// The layer's opacity times that of its folders, as ImageLayer::effectiveOpacity.
  double effectiveOpacity(const ImageLayer& layer) const {
    // A layer at 0.5 in a folder at 0.8, itself in a folder at 0.5, gives 0.2. The step limit also
    // ends a loop of parents.
    double opacity = layer.opacity;
    std::optional<QUuid> parent = layer.parentID;
    for (int step = 0; step < maximumDepth && parent; ++step) {
      const ImageLayer* folder = layersByID.value(*parent);
      if (!folder)
        break;
      opacity *= folder->opacity;
      parent = folder->parentID;
    }
    return opacity;
  }

  /// Whether the drafts draw over or in place of the layer's own pixels.
  bool hasDraft(const ImageLayer& layer) const {
    if (!drafts)
      return false;
    if (drafts->stroke && drafts->stroke->layer.id == layer.id)
      return true;
    if (drafts->text && drafts->text->layerID == layer.id)
      return true;
    // A shape, or text that has no layer yet, counts against the active layer.
    return drafts->activeLayerID == layer.id &&
           (drafts->shape || (drafts->text && !drafts->text->layerID));
  }

  // Takes the displayed image, placement and mask placement from display, so a temporary change on
  // screen counts as a change. Images are represented by their serials, which keeps the comparison
  // cheap.
  SignatureOwnInputs ownInputs(const ImageLayer& layer) const {
    SignatureOwnInputs in;
    if (const std::optional<ImportedImage> asset = display.imageOf(layer)) {
      in.hasImage = true;
      in.image = asset->image.serial();
      if (asset->deep) {
        in.hasDeep = true;
        in.deep = asset->deep->serial();
      }
    }
    in.shown = display.transformOf(layer);
    in.opacity = effectiveOpacity(layer);
    if (layer.mask) {
      in.hasMask = true;
      in.maskImage = layer.mask->asset.image.serial();
      in.maskThumbnail = layer.mask->asset.thumbnail.serial();
      in.maskEnabled = layer.mask->isEnabled;
      in.maskPlacement = display.maskPlacementOf(layer);
    }
    // Effects none of which is on draw nothing.
    if (!layer.effects || !hasActiveEffect(*layer.effects))
      return in;
    // The canvas shows a layer's effects as their preview has them.
    if (!display.effectsFromPreviews || !drawsEffectsPreview(layer)) {
      in.effectsKind = SignatureOwnInputs::Effects::plain;
      in.effects = *layer.effects;
      return in;
    }
    const auto preview = display.effectsPreviews.constFind(layer.id);
    // A preview that is absent has its own kind, so the entry changes once the preview arrives.
    if (preview == display.effectsPreviews.constEnd()) {
      in.effectsKind = SignatureOwnInputs::Effects::previewMissing;
      return in;
    }
    in.effectsKind = SignatureOwnInputs::Effects::preview;
    in.preview = preview->image.serial();
    in.inset = preview->inset;
    in.previewPlacement = preview->placement;
    return in;
  }

  /// The entries of the layer's own pixels: image, placement, opacity, mask, effects.
  void own(const ImageLayer& layer, QStringList& into) {
    // Bypasses the memo: a kept transient entry would be repeated in the next signature and match
    // when it must not.
    if (hasDraft(layer)) {
      into.append(transientEntry());
      return;
    }
    SignatureOwnInputs in = ownInputs(layer);
    Parts& parts = partsOf(layer.id);
    // The inputs are compared before any text is made, so an unchanged layer costs no number or
    // JSON printing.
    if (!parts.own || !(*parts.own == in)) {
      parts.ownEntries = printedOwnEntries(in);
      parts.own = std::move(in);
      ++printedParts;
    }
    into += parts.ownEntries;
  }

  /// The first entry of a layer's group: its id and displayed blend mode.
  void heading(const ImageLayer& layer, QStringList& into) {
    const int mode = int(display.blendModeOf(layer));
    Parts& parts = partsOf(layer.id);
    // An empty optional differs from any mode, so new parts print here too.
    if (parts.blendMode != mode) {
      parts.heading = QStringLiteral("layer ") + layer.id.toString(QUuid::WithoutBraces) +
                      QLatin1Char(' ') + QString::number(mode);
      parts.blendMode = mode;
      ++printedParts;
    }
    into.append(parts.heading);
  }

  /// The entry of an adjustment layer's settings.
  void adjustment(const ImageLayer& layer, QStringList& into) {
    Parts& parts = partsOf(layer.id);
    if (!parts.adjustment || !(*parts.adjustment == *layer.adjustment)) {
      parts.adjustmentEntry = QStringLiteral("adjustment ") + printed(layer.adjustment->toJson());
      parts.adjustment = *layer.adjustment;
      ++printedParts;
    }
    into.append(parts.adjustmentEntry);
  }

  /// The folder masks above the layer.
  void folders(const ImageLayer& layer, QStringList& into) {
    std::optional<QUuid> parent = layer.parentID;
    QSet<QUuid> seen;
    // Both the seen set and the depth limit end the climb if the parents form a loop.
    for (int depth = 0; parent && depth < maximumDepth && !seen.contains(*parent); ++depth) {
      seen.insert(*parent);
      const ImageLayer* folder = layersByID.value(*parent);
      if (!folder)
        break;
      if (folder->mask) {
        const bool painted = drafts && drafts->stroke && drafts->stroke->isMask &&
                             drafts->stroke->layer.id == folder->id;
        if (painted) {
          into.append(transientEntry());
        } else {
          // A folder's mask lies over the folder's displayed placement.
          SignatureFolderInputs in{folder->mask->asset.image.serial(), folder->mask->isEnabled,
                                   display.transformOf(*folder)};
          // Kept under the folder's id, so the first layer inside prints the entry and its
          // siblings reuse it.
          Parts& parts = partsOf(folder->id);
          if (parts.folder != in) {
            parts.folderEntry =
                QStringLiteral("folder ") + folder->id.toString(QUuid::WithoutBraces) +
                QLatin1Char(' ') + QString::number(in.maskImage) +
                (in.maskEnabled ? QStringLiteral(" on ") : QStringLiteral(" off ")) +
                printedPlacement(in.shown);
            parts.folder = in;
            ++printedParts;
          }
          into.append(parts.folderEntry);
        }
      }
      parent = folder->parentID;
    }
  }

  /// The chain of layers whose appearance clips the layer.
  void sources(const ImageLayer& layer, QStringList& into) {
    std::optional<QUuid> source = layer.maskSourceID;
    // Starts with the layer itself, so a chain that leads back to it stops there.
    QSet<QUuid> seen{layer.id};
    for (int depth = 0; source && depth < maximumDepth && !seen.contains(*source); ++depth) {
      seen.insert(*source);
      const ImageLayer* found = layersByID.value(*source);
      // Added before the lookup result is tested, so a source that cannot be found still shows in
      // the signature.
      into.append(QStringLiteral("source ") + source->toString(QUuid::WithoutBraces));
      if (!found)
        break;
      // Brings in the source's own pixels, so repainting the source changes the entries of the
      // layer it clips.
      own(*found, into);
      source = found->maskSourceID;
    }
  }

  /// Lets go of the parts of layers this signature did not use, once they
  /// outnumber those it did.
  void sweep() {
    // With 10 layers used the limit is 84: a memo of 84 is left alone, and one of 85 shrinks to
    // those 10. The slack saves walking the hash each time a few layers go.
    if (memo.size() <= 2 * touched + 64)
      return;
    for (auto it = memo.begin(); it != memo.end();)
      it = it->used == generation ? std::next(it) : memo.erase(it);
  }
};

} // namespace

// Builds the frame entry, the drawing order and the group of entries for each drawn layer. Without
// a memo a local one serves, so folder masks and shared sources are still printed once within the
// call.
CompositeSignature CompositeSignature::of(const CanvasDocument& document, double scale,
                                          const CompositeDisplay& display,
                                          const CanvasDrafts* drafts,
                                          const QList<QUuid>& exactLayers,
                                          CompositeSignatureMemo* memo) {
  CompositeSignatureMemo local;
  CompositeSignatureMemo& kept = memo ? *memo : local;
  CompositeSignature signature;
  signature.frame = frameEntry(scale, hasFloatingPoint(document), document.width, document.height);
  // Raising the generation first makes all kept parts count as unused until partsOf reaches them.
  Printer printer{document, display, drafts, {}, *kept.parts_, kept.printed_, ++kept.generation_};
  printer.layersByID.reserve(document.layers.size());
  for (const ImageLayer& layer : document.layers)
    printer.layersByID.insert(layer.id, &layer);
  // Only a caller's memo can save resolving the order, since a local one starts empty.
  const LayerList drawn = memo ? kept.order_.drawn(document) : document.layersInDrawingOrder();
  signature.order.reserve(drawn.size());
  signature.layers.reserve(drawn.size() + 1);
  for (const ImageLayer& layer : drawn) {
    signature.order.append(layer.id);
    QStringList entries;
    printer.heading(layer, entries);
    printer.sources(layer, entries);
    printer.folders(layer, entries);
    if (layer.adjustment) {
      const bool painted = drafts && drafts->stroke && drafts->stroke->isMask &&
                           drafts->stroke->layer.id == layer.id;
      if (painted)
        entries.append(transientEntry());
      else
        printer.own(layer, entries);
      // The settings stay a separate entry, so they are listed even while the layer's mask is
      // being painted.
      printer.adjustment(layer, entries);
      // The entry flips between "live" and "exact" when the layer joins or leaves exactLayers,
      // which alone changes the signature.
      if (isExactAdjustmentKind(layer.adjustment->kind))
        entries.append(exactLayers.contains(layer.id) ? QStringLiteral("exact")
                                                      : QStringLiteral("live"));
    } else {
      printer.own(layer, entries);
    }
    signature.layers.insert(layer.id, std::move(entries));
  }
  // Runs after the loop, because only then is the count of used layers complete.
  printer.sweep();
  // A new text box is drawn over the active layer, or above the whole stack.
  if (drafts && drafts->text && !drafts->text->layerID &&
      !(drafts->activeLayerID && signature.layers.contains(*drafts->activeLayerID))) {
    // The random id stands for a layer the document does not have. Being last in the order, it
    // leaves the groups below comparable.
    const QUuid top = QUuid::createUuid();
    signature.order.append(top);
    signature.layers.insert(top, {transientEntry()});
  }
  return signature;
}

// Scale 2 with floating point at 1920 by 1080 gives "frame 2 true 1920 1080".
QString CompositeSignature::frameEntry(double scale, bool floatingPoint, int width, int height) {
  return QStringLiteral("frame ") + number(scale) + QLatin1Char(' ') +
         (floatingPoint ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(' ') +
         QString::number(width) + QLatin1Char(' ') + QString::number(height);
}

// Includes the layer at index: upTo(0) gives the frame entry and the lowest layer's group.
QStringList CompositeSignature::upTo(qsizetype index) const {
  QStringList entries{frame};
  entries += beneath(index + 1);
  return entries;
}

// Excludes the layer at index. With three layers, beneath(2) gives the groups at 0 and 1,
// beneath(9) gives all three, and 0 or less gives nothing.
QStringList CompositeSignature::beneath(qsizetype index) const {
  QStringList entries;
  for (qsizetype i = 0; i < std::min(index, order.size()); ++i)
    entries += layers.value(order[i]);
  return entries;
}

// The prefix is enough, as no other kind of entry printed here begins with that word.
bool CompositeSignature::isTransient(const QStringList& entries) {
  return std::any_of(entries.cbegin(), entries.cend(), [](const QString& entry) {
    return entry.startsWith(QLatin1String("transient"));
  });
}

// Returns the size of the order when nothing is transient, so the groups before the result can be
// compared with another signature. When given, tested grows by the full size of each group looked
// at.
qsizetype CompositeSignature::firstTransient(std::uint64_t* tested) const {
  for (qsizetype i = 0; i < order.size(); ++i) {
    const auto group = layers.constFind(order[i]);
    if (group == layers.constEnd())
      continue;
    if (tested)
      *tested += std::uint64_t(group->size());
    if (isTransient(*group))
      return i;
  }
  return order.size();
}

// Looks at every layer of the document, drawn or not, so hiding a floating point layer leaves the
// frame entry as it was.
bool CompositeSignature::hasFloatingPoint(const CanvasDocument& document) {
  return std::any_of(document.layers.cbegin(), document.layers.cend(), [](const ImageLayer& layer) {
    return layer.asset && layer.asset->deep && isFloatFormat(layer.asset->deep->format());
  });
}

} // namespace velmora
