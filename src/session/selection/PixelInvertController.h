// PixelInvertController: Image ▸ Invert, the active layer's colours or its mask inverted inside
// the selection.
#pragma once

#include <QObject>
#include <QString>

namespace velmora {

class EditorSession;

/// Inverts the active layer's pixels, or its mask when that is the target,
/// inside the selection (everywhere without one) as one "Invert" or
/// "Invert Mask" step. The work runs on a worker while the project shows
/// busy, which every way out clears; a layer or mask that changed meanwhile
/// is left alone and nothing is recorded. Deep layers are inverted in their
/// deep pixels. Failures reach `brushError`. Main thread only.
class PixelInvertController : public QObject {
  Q_OBJECT

public:
  explicit PixelInvertController(EditorSession& session, QObject* parent = nullptr);

  /// Invert may run now: a document and one selected, effectively visible
  /// active layer with pixels (or an enabled mask as the target; a folder
  /// only through its mask), no text, import, stroke, pixel move, renaming
  /// or new-canvas sheet, the project idle, and a selection, if any, that
  /// selects some area.
  bool canInvert() const;
  /// "Invert Mask" while the mask is the target, "Invert" otherwise.
  QString title() const;
  void invert();

private:
  EditorSession& session_;
};

} // namespace velmora
