// ProofBadge: the canvas pill shown while CMYK proof colours or the gamut warning are on.
#pragma once

#include "ui/overlays/CanvasPillView.h"

namespace velmora {

class EditorSession;

/// "CMYK Proof" (or, with `gamut`, "CMYK Gamut Warning") and the name of
/// the proof profile, empty without one, following a change of profile;
/// its close button turns that mode off and leaves the other as it is.
/// Main thread only; the session must outlive it.
class ProofBadge : public CanvasPillView {
  Q_OBJECT

public:
  ProofBadge(EditorSession& session, bool gamut, QWidget* parent = nullptr);

  bool isGamut() const { return gamut_; }

private:
  void refresh();

  EditorSession& session_;
  bool gamut_;
};

} // namespace velmora
