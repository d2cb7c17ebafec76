// ClipboardController: Copy, Cut, Copy Merged, Paste and Layer via Copy of a session.
#pragma once

#include "render/composite/CompositeDisplay.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class BusyStateController;
class CanvasFeedback;
class ImportController;
class LayerChoice;
class LayerCommandsController;
class OpenEdits;
class Pasteboard;
class PixelCommitController;
class PixelFillController;
class SelectionEditController;
class SessionCore;
struct ImageLayer;
struct SelectedPixels;

/// The pasteboard commands of a session. A copy goes to the pasteboard,
/// where other programs read it (pixels as PNG, encoded only when a reader
/// asks; a layer without pixels as its id under "com.tessary.copied-layer",
/// which no reader trusts), and the session remembers what it copied with
/// the pasteboard's change count, so a later paste knows its own copy while
/// nothing else was copied since. Refused commands beep; rendering failures
/// go to `brushError`. Main thread only.
class ClipboardController : public QObject {
  Q_OBJECT

public:
  struct Features {
    SessionCore& core;
    LayerChoice& layers;
    OpenEdits& opens;
    CanvasFeedback& feedback;
    BusyStateController& busy;
    PixelCommitController& pixels;
    LayerCommandsController& layerCommands;
    SelectionEditController& edits;
    ImportController& imports;
    PixelFillController& fills;
  };
  using Done = std::function<void()>;

  /// The pasteboard type of a copy of layers without pixels.
  static constexpr const char* copiedLayerType = "com.tessary.copied-layer";

  explicit ClipboardController(const Features& features, QObject* parent = nullptr);

  /// The system beep of a refusal; empty: silent.
  std::function<void()> beep;
  /// What the session shows differently from its document, for Copy Merged.
  std::function<CompositeDisplay()> display;
  /// The pasteboard every command reads and writes; the process's own
  /// unless a test installs another. Never null.
  Pasteboard* pasteboard;

  // ---- Copying ----
  /// Selected pixels of the active layer (or its mask) can be copied: no
  /// free transform, the edit guard passes, an active layer that is no
  /// folder unless its mask is the target, a selection (if any) that is
  /// not empty, and the target exists.
  bool canCopySelectedPixels() const;
  /// The selected layers can be copied: no free transform, the edit guard
  /// passes, an active layer, no selection and the mask not the target.
  bool canCopyLayers() const;
  /// Copy Merged can run: no free transform, the edit guard passes, a
  /// selection (if any) that is not empty and some layer with pixels.
  bool canCopyMerged() const;
  /// The selected layers and the active one, in the document's order,
  /// without layers inside another of them.
  QList<QUuid> copiedLayerIDs() const;
  /// The pixels of `layer` (as the edit sees it: an animated layer's shown
  /// frame), or of its mask when `mask`, inside the selection. Throws
  /// ExportError::render.
  std::optional<SelectedPixels> selectedPixels(const ImageLayer& layer, bool mask) const;
  /// Puts `image` on the pasteboard as PNG and records it at `origin`.
  void writePixelClipboard(const QImage& image, QPoint origin);
  /// Copy: the selected pixels (with no selection, the layer over the whole
  /// canvas, and the layers too), else the layers without pixels; beeps when
  /// neither can be copied or nothing is selected. True when something was
  /// put on the pasteboard.
  bool copy();
  /// Cut: Copy of selected pixels, then Clear Selection Pixels, only once
  /// the copy succeeded. Beeps without a selection or pixels to copy.
  void cut(Done done = {});
  /// Copy Merged: the document as shown inside the selection. Beeps when
  /// nothing is selected on the canvas.
  void copyMerged();

  // ---- Pasting ----
  /// Paste imports into this tab because it has no document: nothing runs,
  /// the pasteboard's text is no whole number, and it offers image files or
  /// PNG or TIFF data.
  bool canPasteAsNewDocument() const;
  /// The pasteboard's local file URLs whose extension names an image type
  /// or "psd".
  QList<QUrl> pastedImageFileURLs() const;
  /// Imports the pasteboard's image files, or its PNG (else TIFF) data from
  /// a private temporary file named "Pasted Image", into the empty tab.
  void pasteAsNewDocument(Done done = {});
  /// A paste can add a pixel layer: a document, no free transform, the edit
  /// guard passes, and either this session's own copy is still on the
  /// pasteboard or the pasteboard offers a picture.
  bool canPasteImage() const;
  /// Adds this session's own copied pixels at the place they came from, or
  /// the pasteboard's picture centred on the canvas, as a new layer "Layer
  /// n" above the active layer, as "Paste". A picture too large for the
  /// canvas's limits is refused before it is decoded, with the import's
  /// message; one that cannot be read beeps.
  void paste();

  // ---- Layer menu ----
  /// "Layer via Copy" while the document has a selection, else "Duplicate Layer".
  QString duplicateTitle() const;
  /// Layer via Copy or Duplicate Layer may run: the selected pixels can be
  /// copied, or, without a selection, there is an active layer to duplicate
  /// and the edit guard passes.
  bool canDuplicateOrLayerViaCopy() const;
  /// Duplicate Layer without a selection; with one, Layer via Copy: the
  /// selected pixels of the active layer (or its mask) as a new layer at the
  /// same place, without touching the pasteboard. Beeps when it cannot run
  /// or nothing is selected on the target.
  void duplicateOrLayerViaCopy();

private:
  void sound() const;
  /// No free transform and the edit guard passes.
  bool canEdit() const;
  /// The document's selection is present and selects no pixel by its path.
  bool hasEmptySelection() const;
  /// Inserts `image` at `origin` as a new pixel layer named "Layer n".
  void insertImageLayer(const QImage& image, QPoint origin, const QString& undoName);
  /// The pasteboard's picture as 8-bit premultiplied sRGB; none (after
  /// telling the user why) when there is none or it cannot be read.
  std::optional<QImage> foreignImage();

  Features f_;
};

} // namespace velmora
