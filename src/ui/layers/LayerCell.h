// LayerCell: what one row of the layers list shows, filled from a layer and the session, and where
// each of its parts lies.
#pragma once

#include "model/adjustments/AdjustmentKind.h"
#include "model/effects/LayerEffectKind.h"
#include "ui/layers/LayerThumbnails.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

class EditorSession;
struct ImageLayer;

/// One 24-point sub-row under a layer row: one effect of the layer.
struct LayerEffectRow {
  LayerEffectKind kind = LayerEffectKind::stroke;
  bool enabled = true;
  /// The effect's title.
  QString title;
  /// "Hide …" or "Show …".
  QString eyeAccessibility;
  QString tooltip;
  /// The eye works: no open transform and an edit may begin.
  bool eyeEnabled = true;

  friend bool operator==(const LayerEffectRow&, const LayerEffectRow&) = default;
};

/// What the row's image thumbnail shows.
enum class ThumbnailContent { pixels, folder, adjustment, editableText };

/// Everything a row shows, as `configureLayerCell` fills it. Plain value;
/// the list keeps one per row and paints from it.
struct LayerCell {
  static constexpr int layerHeight = 52;
  static constexpr int effectHeight = 24;

  QUuid layerID;
  /// The plain name (no clipping arrow); the text a rename starts from.
  QString layerName;
  /// The name as shown: preceded by "↳ " for a clipped layer.
  QString nameText;
  double indent = 0;
  QList<LayerEffectRow> effectRows;

  bool disclosureShown = false;
  bool disclosureEnabled = false;
  /// "chevron.down" or "chevron.right".
  QString disclosureSymbol;

  QSize thumbnailSize{36, 36};
  ThumbnailContent thumbnailContent = ThumbnailContent::pixels;
  std::optional<AdjustmentKind> adjustmentKind;
  ThumbnailKey thumbnailKey;
  bool thumbnailsEnabled = true;
  QString thumbnailTooltip;
  QString thumbnailAccessibility;

  bool hasMask = false;
  QSize maskThumbnailSize{30, 30};
  std::optional<ThumbnailKey> maskThumbnailKey;
  double maskWidth = 0;
  double maskGap = 5;
  bool disabledMaskMark = false;
  QString maskTooltip;
  QString maskAccessibility;

  bool linkShown = false;
  bool linked = true;
  QString linkTooltip;
  QString linkAccessibility;

  QString dimensions;
  QString dimensionsTooltip;
  QString depthTag;
  QString depthTagTooltip;
  bool depthTagShown = false;

  bool eyeOpen = true;
  bool eyeEnabled = true;
  QString eyeAccessibility;
  /// 1 for a row whose layer and folders are all visible, else 0.35.
  double alpha = 1;

  int height() const { return layerHeight + effectHeight * int(effectRows.size()); }

  friend bool operator==(const LayerCell&, const LayerCell&) = default;
};

/// The parts of a row that follow the rest of the session, worked out when
/// the row is painted: the accent rings and the clipping label.
struct LayerCellMarks {
  bool imageRing = false;
  bool maskRing = false;
  /// The mask ring is white: the canvas shows this mask alone.
  bool maskRingWhite = false;
  /// The effect sub-row that is the session's selected effect, if any.
  std::optional<LayerEffectKind> highlightedEffect;
  /// "Clipped to …" when the layer's base exists; else the filled text stays.
  std::optional<QString> clippingLabel;
  std::optional<QString> clippingTooltip;
};

/// "GIF" for an animated layer; "HDR" or "16-Bit" for a layer whose asset has
/// a floating-point or 16-bit deep image and that is no editable text,
/// adjustment layer or folder; else nothing.
std::optional<QString> depthTag(const ImageLayer& layer);

/// "w × h px", each side of the placement rounded and the two swapped for a
/// placement turned a quarter or three quarters, then " · " and the
/// placement's scale of the image's pixel width in percent (0 to 1 fraction
/// digits) when it differs from 100 by 0.05 or more.
QString layerSizeText(const ImageLayer& layer);

/// Fills a row for `layer`: `depth` and `visible` come from its row entry
/// (0 and true without one), `editingEnabled` is the panel's gate.
LayerCell configureLayerCell(const ImageLayer& layer, bool editingEnabled,
                             const EditorSession& session, int depth, bool visible);

/// The session-dependent marks of the row of `cell`.
LayerCellMarks layerCellMarks(const LayerCell& cell, const EditorSession& session);

/// The parts of a row a click can reach.
enum class LayerCellPart {
  none,
  eye,
  disclosure,
  thumbnail,
  link,
  maskThumbnail,
  name,
  body,
  effectEye,
  effectRow,
};

/// Where the parts of a row lie, for a row drawn in `rect`.
struct LayerCellLayout {
  LayerCellLayout(const LayerCell& cell, const QRectF& rect);

  QRectF row;
  QRectF eye;
  QRectF disclosure;
  QRectF thumbnail;
  QRectF link;
  QRectF maskThumbnail;
  QRectF name;
  QRectF dimensions;
  QRectF depthTag;
  QList<QRectF> effectRows;
  QList<QRectF> effectEyes;

  /// The part under `point`, the controls tested in the order eye,
  /// disclosure, thumbnail, link, mask thumbnail (each only when shown); for
  /// an effect part, `effectIndex` receives the sub-row.
  LayerCellPart partAt(const LayerCell& cell, const QPointF& point,
                       int* effectIndex = nullptr) const;
};

} // namespace velmora
