// PixelFillController: filling and clearing the selected pixels of the active layer or its mask.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class PaintController;
class SessionCore;
class TextDraftController;
class ToolSettingsController;
struct ImageLayer;

/// Fill with Foreground Color, Fill with Background Color and Clear
/// Selection Pixels: each paints a raster of the active layer (or its mask
/// while the mask is the target) inside the selection, or over the whole
/// canvas without one, and commits it through the painting tools' raster
/// commit as one undo step. A fill of a text layer that still shows its own
/// text, without a selection, recolours the text instead ("Fill Text") so
/// that it stays editable. Refusals change nothing and say nothing;
/// failures go to `brushError`. Each call's `done` runs once, when the step
/// is recorded or the call has ended without one (the commit's result
/// arrives on a later turn of the event loop). Main thread only.
class PixelFillController : public QObject {
  Q_OBJECT

public:
  struct Features {
    SessionCore& core;
    LayerChoice& layers;
    OpenEdits& opens;
    CanvasFeedback& feedback;
    PaintController& paint;
    ToolSettingsController& tools;
    TextDraftController& texts;
  };
  using Done = std::function<void()>;

  explicit PixelFillController(const Features& features, QObject* parent = nullptr);

  /// The fills may run: the paint target check passes.
  bool canFill() const;
  /// Fills the target with the foreground colour, or the background colour
  /// when `background` (white or black on a mask), as "Fill" or "Fill Mask";
  /// the editable text of the active layer, with no selection and the
  /// layer's pixels as the target, takes the colour as "Fill Text".
  void fillWithPaletteColor(bool background, Done done = {});
  /// Fills `layer` (its mask while the mask is the target) inside the
  /// selection with `color` (a mask takes its red as grey) as `undoName`.
  /// Nothing painted, nothing recorded.
  void fillTarget(const ImageLayer& layer, const QString& undoName, const QColor& color,
                  Done done = {});
  /// Takes the selected pixels of `layer` away (only where it has pixels) as
  /// `undoName`.
  void eraseSelectedPixels(const ImageLayer& layer, const QString& undoName, Done done = {});

  /// Clear Selection Pixels may run: a document with a selection and the
  /// paint target check.
  bool canClearSelectedPixels() const;
  /// Clears the selected pixels of the active layer as "Clear"; with the mask
  /// as the target fills the selection on the mask with the background
  /// colour as "Fill Mask". A layer without pixels is left alone.
  void clearSelectedPixels(Done done = {});

private:
  /// Paints a raster of `layer` with `paint` and commits it as `undoName`.
  void commitRaster(const ImageLayer& layer, const QString& undoName, bool withinSource,
                    const std::optional<QColor>& color, Done done);

  Features f_;
};

} // namespace velmora
