// ViewportController: the zoom, pan and presentation of a session's canvas.
#pragma once

#include "io/cmyk/CMYKProfile.h"
#include "session/view/CanvasViewport.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

namespace velmora {

class SessionCore;
class ToolPreferences;
struct PersistedToolSettings;

/// Zoom and pan of the canvas, the canvas view's handler slots and the
/// presentation options of the View menu. Main thread only. The pixel grid
/// and the rulers start as the session read them from the user's
/// preferences, and every assignment writes them back; the proof profile is
/// written to the preferences too but never read back.
class ViewportController : public QObject {
  Q_OBJECT

public:
  /// The View menu's zoom commands, as a dialog with its own zoomable preview
  /// receives them.
  enum class PreviewZoomCommand { zoomIn, zoomOut, fit, actual };

  ViewportController(SessionCore& core, ToolPreferences& preferences,
                     const PersistedToolSettings& persisted, QObject* parent = nullptr);

  /// Zoom, pan and fit state of the canvas.
  const CanvasViewport& viewport() const { return viewport_; }
  void setViewport(const CanvasViewport& viewport);
  /// Installed by a dialog with a zoomable preview while it is shown; the
  /// View menu's zoom commands go to it instead of the viewport.
  std::function<void(PreviewZoomCommand)> previewZoom;
  /// Fits the document into the view, enlarging a small one.
  void zoomToFit();
  /// Sets the zoom about `anchor` (view points), or about the view's centre.
  void setZoom(double scale, std::optional<QPointF> anchor = std::nullopt);
  /// Steps one rung of the zoom ladder in (positive) or out (negative).
  void stepZoom(int direction);
  /// Fits the document into the view without enlarging it, as a restored
  /// snapshot of another document or size needs. Nothing without a document.
  void refitView();

  /// Installed by the canvas view: asks it to redraw its live preview. Empty
  /// when no canvas view is installed; callers then do nothing.
  std::function<void()> refreshCanvasPreview;
  /// Calls `refreshCanvasPreview` when it is installed.
  void requestCanvasPreview() const;
  /// Counter that commands increase to make the canvas redraw what is not
  /// otherwise observed.
  int brushRevision() const { return brushRevision_; }
  void setBrushRevision(int revision);
  /// Counter; each increase asks the canvas view to take keyboard focus.
  int canvasFocusRequest() const { return canvasFocusRequest_; }
  void setCanvasFocusRequest(int value);
  /// The canvas is presented alone, without the rest of the window.
  bool canvasOnly() const { return canvasOnly_; }
  void setCanvasOnly(bool value);
  /// The eyedropper shows its sample ring.
  bool showsSampleRing() const { return showsSampleRing_; }
  void setShowsSampleRing(bool value);
  /// Pixel grid on the canvas.
  bool showsPixelGrid() const { return showsPixelGrid_; }
  void setShowsPixelGrid(bool value);
  /// Rulers.
  bool showsRulers() const { return showsRulers_; }
  void setShowsRulers(bool value);
  /// CMYK proof colours. Switching them on without a proof profile takes
  /// the selected profile of `profileLocations`; every assignment advances
  /// `brushRevision`.
  bool proofsColors() const { return proofsColors_; }
  void setProofsColors(bool value);
  /// CMYK gamut warning; assigned like `proofsColors`.
  bool showsGamutWarning() const { return showsGamutWarning_; }
  void setShowsGamutWarning(bool value);
  /// Profile of CMYK proofing. Every assignment stores its name as the
  /// profile in use ("cmykProfile", removed for none) and advances
  /// `brushRevision`.
  const std::optional<CMYKProfile>& proofProfile() const { return proofProfile_; }
  void setProofProfile(std::optional<CMYKProfile> value);
  /// Where the proof profile is chosen from when proofing starts without one.
  CMYKProfileLocations profileLocations = CMYKProfileLocations::standard();

signals:
  void viewportChanged();
  void brushRevisionChanged();
  void canvasFocusRequestChanged();
  void canvasOnlyChanged();
  void showsSampleRingChanged();
  void showsPixelGridChanged();
  void showsRulersChanged();
  void proofsColorsChanged();
  void showsGamutWarningChanged();
  void proofProfileChanged();

private:
  /// Fits the document into the view, enlarging small ones when `enlarges`.
  void fitView(bool enlarges);
  /// Changes the viewport in place; always notifies once.
  template <typename Change> void changeViewport(Change&& change) {
    std::forward<Change>(change)(viewport_);
    emit viewportChanged();
  }

  /// Takes the selected profile when `flag` is on without a proof profile,
  /// then advances `brushRevision`.
  void proofFlagAssigned(bool flag);

  SessionCore& core_;
  ToolPreferences& preferences_;
  CanvasViewport viewport_;
  int brushRevision_ = 0;
  int canvasFocusRequest_ = 0;
  bool canvasOnly_ = false;
  bool showsSampleRing_ = true;
  bool showsPixelGrid_ = true;
  bool showsRulers_ = false;
  bool proofsColors_ = false;
  bool showsGamutWarning_ = false;
  std::optional<CMYKProfile> proofProfile_;
};

} // namespace velmora
