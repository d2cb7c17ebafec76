// PixelCommitController: how pixel edits of a session read a layer and store their result, and the
// layers' bit depth.
#pragma once

#include "model/layers/LayerList.h"
#include "model/layers/LayerMask.h"
#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"
#include "session/history/EditGroupObserver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace velmora {

class CanvasFeedback;
class FrameDisplay;
class LayerChoice;
class OpenEdits;
class SessionCore;

/// Every edit that rewrites one layer's pixels keeps `editablePixels` of the
/// layer when it begins, renders its raster (often off the main thread), and
/// stores it with `storePixelEdit`: the edit is dropped when the layer is
/// gone or changed meanwhile, and a failure reaches `brushError`. Closing an
/// edit group gives deep pixels back to layers an 8-bit edit took them from.
/// Main thread only.
class PixelCommitController : public QObject, public EditGroupObserver {
  Q_OBJECT

public:
  PixelCommitController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                        CanvasFeedback& feedback, FrameDisplay& frames, QObject* parent = nullptr);

  /// The layer as an edit sees it: for an animated layer, the frame its
  /// timeline shows (edited pixels first) in place of its own asset, and the
  /// timeline's frame as the selected frame.
  ImageLayer editablePixels(const ImageLayer& layer) const;
  /// Whether `current`, the layer now in the document, is still the one
  /// `captured` (its `editablePixels` when the edit began) showed: the same
  /// transform, the same shown image object and, for an animated layer, the
  /// same source and shown frame. Opacity, name, visibility and the like do
  /// not count.
  bool isLayerUnchanged(const ImageLayer& current, const ImageLayer& captured) const;
  /// The layer to store for `raster` placed at `placement` with `mask`: a
  /// pixel layer carrying the raster; for an animated layer of the document,
  /// the layer with the raster as the edited pixels of its shown frame,
  /// redrawn into the frame size through the two placements unless it already
  /// fits, without deep pixels. Throws ProjectError::tooLarge when the frame
  /// would exceed the document pixel budget, ExportError::render when a bitmap
  /// cannot be made.
  ImageLayer commitLayerPixels(const ImageLayer& layer, const ImportedImage& raster,
                               const LayerTransform& placement,
                               const std::optional<LayerMask>& mask) const;
  /// Stores an edit of the layer `captured` showed as one step named `name`.
  /// False, storing nothing, when the layer is gone or changed, or when the
  /// commit fails (its message then goes into `brushError`).
  bool storePixelEdit(const ImageLayer& captured, const ImportedImage& raster,
                      const LayerTransform& placement, const std::optional<LayerMask>& mask,
                      const QString& name);
  /// The layer whose mask the canvas draws alone instead of the document, or
  /// none: a copy of the active layer showing its displayed frame, while the
  /// mask is selected and viewed alone and the layer has a mask.
  std::optional<ImageLayer> maskAloneImage() const;

  // ---- Deep pixels through edits (DeepPixelCommands.cpp) ----
  /// While one lives, closing an edit group leaves the layers an edit took
  /// deep pixels from with its 8-bit pixels: for edits whose 8-bit levels
  /// are the result (Convert to 8-Bit, Dither). Made before the group opens
  /// and ended after it closes; scopes nest.
  class EightBitResultScope {
  public:
    explicit EightBitResultScope(PixelCommitController& pixels)
        : pixels_(pixels), outer_(pixels.keepsEightBitResults_) {
      pixels_.keepsEightBitResults_ = true;
    }
    ~EightBitResultScope() { pixels_.keepsEightBitResults_ = outer_; }
    EightBitResultScope(const EightBitResultScope&) = delete;
    EightBitResultScope& operator=(const EightBitResultScope&) = delete;

  private:
    PixelCommitController& pixels_;
    bool outer_;
  };

  /// Gives the layers that had deep pixels in `before` and whose edited
  /// 8-bit pixels now come without them deep pixels carrying the edit,
  /// rewriting the document in place. Nothing inside an EightBitResultScope.
  void foldDeepImagesAfterEdit(const CanvasDocument& before);
  void editGroupClosing(const CanvasDocument& before) override { foldDeepImagesAfterEdit(before); }

  // ---- Bit depth of layers (BitDepthCommands.cpp) ----
  /// The layers "Convert to 16-Bit" and "Convert to 8-Bit" act on, in
  /// document order: pixel and shape layers that are chosen (selected or
  /// active) themselves or through a chosen folder among their first 63
  /// ancestors; never folders, adjustment, text or animated layers. Empty
  /// while a free transform is open, when `canBeginEdit` fails or without a
  /// document.
  LayerList bitDepthTargetLayers() const;
  /// Some target lacks pixels, lacks a deep image or has a half-float one.
  bool canConvertToSixteenBit() const;
  /// Some target has a deep image.
  bool canConvertToEightBit() const;
  /// "Convert to 16-Bit" (true) or "Convert to 8-Bit" (false) of the target
  /// layers as one undo step. To 16 bits: a layer without pixels gets a
  /// transparent deep image covering the canvas, 8-bit pixels get their exact
  /// 16-bit widening (in a new image object, so the step is recorded), and
  /// half-float pixels are clamped to 16 bits. To 8 bits: deep pixels are
  /// brought up to date and reduced, the deep image dropped. Ends an open
  /// opacity drag first. A failure puts its message into `brushError` and
  /// changes nothing.
  void convertBitDepth(bool toSixteenBit);

private:
  /// Set while an EightBitResultScope lives: closing a group then leaves
  /// the deep images of the edited layers alone.
  bool keepsEightBitResults_ = false;

  SessionCore& core_;
  LayerChoice& layers_;
  OpenEdits& opens_;
  CanvasFeedback& feedback_;
  FrameDisplay& frames_;
};

} // namespace velmora
