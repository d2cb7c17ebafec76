/*
 * Shows one of two proof modes in a canvas pill, chosen for good by the gamut flag, and switches
 * just that mode off when closed. The constructor and the profile signal both go through refresh,
 * so the texts are built in one place.
 */
#include "ui/overlays/ProofBadge.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"

namespace velmora {

ProofBadge::ProofBadge(EditorSession& session, bool gamut, QWidget* parent)
    : CanvasPillView(
          gamut ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("printer"),
          gamut ? localized("Hide the gamut warning") : localized("Stop proofing"),
          gamut ? localized("Stop marking colors the profile can't print")
                : localized("Show the document's own colors again"),
          [&session, gamut] {
            // Uses the captured argument, because session_ does not exist yet while the base class
            // is being constructed.
            ViewportController& viewport = session.viewport();
            if (gamut)
              viewport.setShowsGamutWarning(false);
            else
              viewport.setProofsColors(false);
          },
          parent),
      session_(session), gamut_(gamut) {
  setObjectName(gamut ? QStringLiteral("gamutBadge") : QStringLiteral("proofBadge"));
  connect(&session_.viewport(), &ViewportController::proofProfileChanged, this,
          &ProofBadge::refresh);
  refresh();
}

void ProofBadge::refresh() {
  const std::optional<CMYKProfile>& profile = session_.viewport().proofProfile();
  setTexts(gamut_ ? localized("CMYK Gamut Warning") : localized("CMYK Proof"),
           profile ? profile->name() : QString());
}

} // namespace velmora
