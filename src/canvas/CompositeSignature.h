// CompositeSignature: the identity of everything a canvas composite lays down, layer by layer.
#pragma once

#include "model/layers/LayerList.h"
#include "render/composite/CompositeDisplay.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>

namespace velmora {

struct CanvasDocument;
struct CanvasDrafts;
class CompositeSignatureMemo;

/// The signature of a composite is a list of strings, one group for each
/// contribution in drawing order, only ever compared for equality: equal
/// inputs print equal text, different inputs different text. Everything a
/// layer's pixels in the composite depend on is printed into its group: its
/// displayed image (by the serial of the image object), placement, blend
/// mode, effective opacity, mask, effects, adjustment, the folder masks
/// above it and the layers it is clipped to. Content that changes while the
/// user works (a stroke in progress, a draft over the layer) prints a
/// "transient" entry with a fresh random token: a signature holding one is
/// never kept.
struct CompositeSignature {
  /// The entry that starts every signature: the render scale (composite
  /// pixels per document pixel), whether the document holds floating-point
  /// pixels, and the document size.
  QString frame;
  /// The drawing order (CanvasDocument::layersInDrawingOrder ids).
  QList<QUuid> order;
  /// Each drawn layer's group of entries.
  QHash<QUuid, QStringList> layers;

  /// The signature of `document` drawn at `scale` as `display` shows it,
  /// with `drafts` (none: no edits in progress) over it. `exactLayers`
  /// names the adjustment layers whose exact render is shown: their group
  /// ends in "exact", that of other adjustment layers of an exact kind in "live".
  /// With `memo`, the parts of each group whose inputs are those of the
  /// last signature made with it are taken from it instead of printed again.
  static CompositeSignature of(const CanvasDocument& document, double scale,
                               const CompositeDisplay& display, const CanvasDrafts* drafts,
                               const QList<QUuid>& exactLayers = {},
                               CompositeSignatureMemo* memo = nullptr);

  /// The frame entry of a composite at `scale`.
  static QString frameEntry(double scale, bool floatingPoint, int width, int height);

  /// The signature of the composite after the layer at `index` of the order:
  /// the frame entry, then the groups of the layers up to it.
  QStringList upTo(qsizetype index) const;
  /// The groups of the layers below `index`, without the frame entry.
  QStringList beneath(qsizetype index) const;

  /// Whether any entry is transient.
  static bool isTransient(const QStringList& entries);
  /// The index in `order` of the first layer whose group holds a transient
  /// entry; the size of the order when none does. Adds the entries it tests
  /// to `tested` when given.
  qsizetype firstTransient(std::uint64_t* tested = nullptr) const;
  /// Whether the document holds a floating-point deep picture.
  static bool hasFloatingPoint(const CanvasDocument& document);
};

/// The drawing order of a document's layers and the layers shown, worked
/// out again only when the document holds another list of layers: the
/// refreshes that leave the layers alone (a selection, a zoom, the second
/// signal of one command) reuse them. Main thread, one per canvas.
class DrawingOrderMemo {
public:
  /// What CanvasDocument::layersInDrawingOrder gives for `document`.
  const LayerList& drawn(const CanvasDocument& document);
  /// What LayerOrder::resolve gives as visible for the layers of `document`.
  const QSet<QUuid>& visible(const CanvasDocument& document);
  /// How many times the order was worked out since the memo was made.
  std::uint64_t resolutions() const { return resolutions_; }

private:
  void update(const CanvasDocument& document);
  /// The list the order was worked out for, held so that its storage stays
  /// its own: the document's list shares it until it is changed.
  LayerList layers_;
  LayerList drawn_;
  QSet<QUuid> visible_;
  bool made_ = false;
  std::uint64_t resolutions_ = 0;
};

/// What a canvas keeps of the signatures it made: each layer's printed
/// parts with the inputs they were printed from, so that the next signature
/// prints only the parts of the layers that changed and a change to one
/// layer costs one layer's printing. Parts of layers gone are let go.
/// Main thread, one per canvas.
class CompositeSignatureMemo {
public:
  CompositeSignatureMemo();
  ~CompositeSignatureMemo();
  CompositeSignatureMemo(const CompositeSignatureMemo&) = delete;
  CompositeSignatureMemo& operator=(const CompositeSignatureMemo&) = delete;

  /// The parts (a layer's heading, its own pixels, a folder mask, an
  /// adjustment) printed through this memo since it was made; the parts
  /// taken from it do not count.
  std::uint64_t printedParts() const { return printed_; }
  /// The layers whose parts are kept.
  qsizetype keptLayers() const;
  /// The drawing order the signatures are made in, kept with them.
  DrawingOrderMemo& order() { return order_; }

  /// One layer's printed parts with their inputs (opaque).
  struct Parts;

private:
  friend struct CompositeSignature;
  std::unique_ptr<QHash<QUuid, Parts>> parts_;
  DrawingOrderMemo order_;
  std::uint64_t printed_ = 0;
  std::uint64_t generation_ = 0;
};

} // namespace velmora
