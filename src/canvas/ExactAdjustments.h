// ExactAdjustments: whole-document renders of the adjustment layers whose canvas preview is an
// approximation, made once the picture beneath them settles.
#pragma once

#include "model/adjustments/AdjustmentKind.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/document/CanvasDocument.h"
#include "platform/PixelImage.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/composite/CompositeDisplay.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

struct CompositeSignature;

/// The kinds whose canvas preview, made over the part of the view drawn at
/// the view's scale, only approximates the adjustment of the whole
/// document: lens effects and reduce noise.
bool isExactAdjustmentKind(AdjustmentKind kind);

/// The exact renders of one canvas. Each composite asks for the adjustment
/// layers of an exact kind that it draws on their own (not clipped to
/// another layer), in a document without floating-point pixels; the key of
/// a request is what lies beneath the layer (the signature's entries without
/// the frame, so zoom and pan keep it) with the layer's settings and the
/// document size. A request whose key is not rendered yet waits for the
/// picture to settle (`settleDelay`); then the layers beneath are flattened
/// at document size, the adjustment applied to the whole of it, and the
/// result, 8-bit premultiplied RGBA of the document's size, replaces the
/// live operation of the layer until its key changes. The layers beneath are
/// flattened as the canvas shows them (the display the request was made
/// with). Requests with transient content beneath wait until it is gone; a
/// request, timer or render superseded by a newer key ends without effect.
/// A layer that cannot have an exact render (clipped, or in a document with
/// floating-point pixels) loses the one it had. Each layer has at most one
/// render running; a key asked for while it runs waits in one slot (a newer
/// key replaces it) and starts when the running one ends, and the key of the
/// running render is never started again. Main thread; the flattening and
/// the adjustment run on the shared thread pool.
class ExactAdjustments : public QObject {
  Q_OBJECT

public:
  /// The operation of a kind, as the adjustment appliers give it.
  using ApplierLookup = std::function<AdjustmentApplier(AdjustmentKind)>;

  /// How long the picture beneath must stay unchanged, in milliseconds.
  static constexpr int settleDelay = 150;
  /// Documents of more pixels than this get no exact render: the live
  /// preview stays (the flattened copy would be their whole size again).
  static constexpr std::int64_t largestDocument = 64'000'000;

  explicit ExactAdjustments(QObject* parent = nullptr);

  /// The document the renders flatten when their timer fires.
  void setDocumentSource(std::function<std::optional<CanvasDocument>()> source);
  /// Replaces the operations (adjustmentApplier by default).
  void setApplierLookup(ApplierLookup lookup);

  /// Tests only: the settle delay in milliseconds (settleDelay by default);
  /// 0 starts a render on the next turn of the event loop.
  void setSettleDelayForTesting(int milliseconds) { delay_ = milliseconds; }

  /// Makes the requests of a composite of `document` with `signature`, drawn
  /// as `display` shows it.
  void request(const CanvasDocument& document, const CompositeSignature& signature,
               const CompositeDisplay& display = {});
  /// The layers whose exact render is current, with their renders.
  QHash<QUuid, PixelImage> current() const;

  /// The latest key requested for a layer (empty when none), for inspection.
  QStringList latestKey(const QUuid& layerID) const { return latest_.value(layerID); }
  /// How many exact renders were started and how many were kept.
  int startedCount() const { return started_; }
  int keptCount() const { return kept_; }

signals:
  /// A new exact render is kept: the canvas must draw again.
  void rendered();
  /// An exact render of `layerID` started.
  void started(const QUuid& layerID);

private:
  struct Render {
    QStringList key;
    PixelImage image;
  };
  struct Job {
    QStringList key;
    LayerAdjustment settings;
    CompositeDisplay display;
  };
  /// Forgets everything of a layer that cannot have an exact render now.
  void drop(const QUuid& layerID);
  void schedule(const QUuid& layerID, Job job);
  /// The body of the settle timer.
  void renderExact(const QUuid& layerID, const Job& job);
  /// Starts the render of `job`, unless it is no longer wanted; waits in
  /// the layer's slot while another render of the layer runs.
  void start(const QUuid& layerID, const Job& job);
  void prune();

  std::function<std::optional<CanvasDocument>()> document_;
  ApplierLookup applier_;
  QHash<QUuid, Render> exact_;
  QHash<QUuid, QStringList> latest_;
  QHash<QUuid, QStringList> waiting_;
  /// The key of the render running for a layer.
  QHash<QUuid, QStringList> running_;
  /// The request that waits for the running render of a layer to end.
  QHash<QUuid, Job> queued_;
  int delay_ = settleDelay;
  int started_ = 0;
  int kept_ = 0;
};

} // namespace velmora
