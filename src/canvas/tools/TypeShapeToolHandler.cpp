/*
 * Draws the rubber band of a new text and the outline of a new shape, and hands the result to the
 * session on release. A press sets the route, type or shape, and drag and release follow that
 * route. The band lives in the view as textBoxAnchor_ and textBoxRect_, which are set and cleared
 * together; the shape's draft lives in the session. A press that opens an existing text sets no
 * band, so its drag and release do nothing here.
 */
#include "canvas/tools/TypeShapeToolHandler.h"

#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ShapeController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"

#include <cmath>

namespace velmora {

TypeShapeToolHandler::TypeShapeToolHandler(CanvasPointer& pointer) : CanvasToolHandler(pointer) {}

TypeShapeToolHandler::~TypeShapeToolHandler() = default;

void TypeShapeToolHandler::press(const Sample& sample, QPointF v, QPointF d) {
  if (session_.toolSettings().tool() == NavigationTool::type) {
    setRoute(PointerRoute::type);
    pressTypeTool(v, d);
    return;
  }
  // A shape's corners snap like a marquee's.
  setRoute(PointerRoute::shape);
  // The draft begins at the snapped point, and each drag step snaps its own point with the keys
  // held then.
  session_.shapes().beginShapeDraft(snappedDocumentPoint(d, sample.modifiers));
  view_.refreshFromSession();
}

void TypeShapeToolHandler::pressTypeTool(QPointF v, QPointF d) {
  // The open draft is held as a copy, which stays valid while the commit works on the session's
  // own.
  TextDraftController& texts = session_.textDrafts();
  // An open draft is committed first; a refused commit ends the press.
  if (const std::optional<TextDraft> open = texts.textDraft())
    if (!texts.commitTextDraft(*open))
      return;
  // Read after the commit, so the search for a text under the press sees its outcome.
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  if (const std::optional<QUuid> text = editableTextAt(*document, d)) {
    session_.layerSelection().activateLayer(*text);
    texts.beginEditingActiveText();
    // The editor has to be brought in line with the session before the caret can be placed; it
    // takes the press in view coordinates.
    view_.syncInlineTextEditor();
    if (InlineTextEditor* editor = view_.inlineTextEditor())
      editor->placeCaret(v);
    view_.update();
    return;
  }
  view_.textBoxAnchor_ = d;
  // The empty rectangle is set at once, so that a release without any drag still finds one and
  // starts a text.
  view_.textBoxRect_ = QRectF(d, QSizeF(0, 0));
  view_.update();
}

bool TypeShapeToolHandler::drag(const Sample& sample, QPointF v) {
  if (lastRoute() == PointerRoute::type && view_.textBoxAnchor_) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d)) {
      const QPointF anchor = *view_.textBoxAnchor_;
      // The moving corner is rounded while the anchor stays as pressed, and the smaller
      // coordinates become the top left, so a drag may go any way. From an anchor of (100, 50) to
      // (80.4, 90.6) the corner becomes (80, 91) and the box starts at (80, 50), 20 wide and 41
      // high.
      const QPointF q(std::round(d->x()), std::round(d->y()));
      view_.textBoxRect_ = QRectF(std::min(q.x(), anchor.x()), std::min(q.y(), anchor.y()),
                                  std::abs(q.x() - anchor.x()), std::abs(q.y() - anchor.y()));
      view_.update();
    }
    return true;
  }
  if (lastRoute() == PointerRoute::shape && session_.textDrafts().shapeDraft()) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.shapes().updateShapeDraft(sample.modifiers & Qt::ShiftModifier,
                                         sample.modifiers & Qt::AltModifier,
                                         snappedDocumentPoint(*d, sample.modifiers));
    view_.refreshFromSession();
    return true;
  }
  return false;
}

void TypeShapeToolHandler::release(const Sample&) {
  if (lastRoute() == PointerRoute::type && view_.textBoxRect_) {
    // Copied before the band is cleared, as the new text is made from it. A band of 3 by 3 gives a
    // point text, one of 3 by 40 a text box.
    const QRectF rect = *view_.textBoxRect_;
    view_.textBoxAnchor_.reset();
    view_.textBoxRect_.reset();
    // A click, or a drag under 4 pixels both ways, starts a point text.
    if (rect.width() < 4 && rect.height() < 4)
      session_.textDrafts().beginTextDraft(rect.topLeft());
    else
      session_.textDrafts().beginTextBox(rect);
    view_.syncInlineTextEditor();
    view_.update();
  }
  if (lastRoute() == PointerRoute::shape && session_.textDrafts().shapeDraft()) {
    // The draft becomes a layer as the drag left it, snapped corner and all.
    session_.shapes().commitShapeDraft();
    view_.refreshFromSession();
  }
}

void TypeShapeToolHandler::abandon() {
  // A shape being dragged out is dropped.
  if (isDown() && lastRoute() == PointerRoute::shape)
    session_.shapes().cancelShapeDraft();
  // The band goes without starting a text, which only release does.
  if (view_.textBoxRect_) {
    view_.textBoxAnchor_.reset();
    view_.textBoxRect_.reset();
    view_.update();
  }
}

// Stays false even while a band or a shape is being drawn; drag and release go by the route and
// the drafts.
bool TypeShapeToolHandler::hasGesture() const {
  return false;
}

} // namespace velmora
