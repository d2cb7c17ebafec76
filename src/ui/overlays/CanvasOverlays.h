// CanvasOverlays: the pills and the navigator minimap that float over a session's canvas.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QSettings;
class QWidget;

namespace velmora {

class EditorSession;
class MaskAloneBadge;
class NavigatorMinimap;
class ProofBadge;

/// Places over `canvas` (a child of `host`, whose other children the
/// overlays are): at the bottom centre, 14 points up and 8 points apart,
/// the proof pill while proof colours are on, the gamut pill while the
/// gamut warning is on (both only with a document) and the mask pill while
/// a layer's mask is viewed alone, each at its natural size; in the
/// top-right corner, 12 points in, the navigator minimap while
/// "navigator.visible" is on, the canvas is not shown alone and the zoom is
/// at least 300 %. A pill or minimap is made when its condition begins and
/// removed when it ends. Main thread only.
class CanvasOverlays : public QObject {
  Q_OBJECT

public:
  static constexpr double navigatorZoom = 3;
  static constexpr int navigatorInset = 12;
  static constexpr int pillSpacing = 8;
  static constexpr int pillBottomInset = 14;

  CanvasOverlays(EditorSession& session, QWidget& host, QWidget& canvas);
  ~CanvasOverlays() override;

  /// The overlays shown now; null while not shown.
  ProofBadge* proofBadge() const;
  ProofBadge* gamutBadge() const;
  MaskAloneBadge* maskBadge() const;
  NavigatorMinimap* navigator() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void reloadPills();
  void reloadNavigator();
  /// Puts every overlay in its place over the canvas.
  void place();

  EditorSession& session_;
  QWidget& host_;
  QWidget& canvas_;
  std::unique_ptr<QSettings> settings_;
  QPointer<ProofBadge> proof_;
  QPointer<ProofBadge> gamut_;
  QPointer<MaskAloneBadge> mask_;
  QPointer<NavigatorMinimap> navigator_;
};

} // namespace velmora
