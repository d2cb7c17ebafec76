/*
 * Shows one row of options for the active tool and swaps it as the tool changes. row() maps a tool
 * to a row kind, reload() decides whether the kind on screen still fits, and rebuild() replaces
 * the widget with one from makeRow(). A change of the active layer goes straight to rebuild()
 * while the transform inspector shows, since the kind of row stays the same there and reload()
 * would do nothing.
 */
#include "ui/ToolOptionsBar.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/options/BrushControls.h"
#include "ui/options/GradientControls.h"
#include "ui/options/LassoControls.h"
#include "ui/options/NavigationToolHeader.h"
#include "ui/options/OptionRow.h"
#include "ui/options/ShapeControls.h"
#include "ui/options/TypeControls.h"
#include "ui/tools/CropControls.h"
#include "ui/tools/TransformInspector.h"

#include <QCheckBox>
#include <QFrame>
#include <QVBoxLayout>

#include <map>

namespace velmora {

// One table for all bars, created at the first call, so that a factory can be registered even
// during static initialization.
static std::map<ToolOptionsBar::Row, ToolOptionsBar::RowFactory>& rowFactories() {
  static std::map<ToolOptionsBar::Row, ToolOptionsBar::RowFactory> factories;
  return factories;
}

// makeRow() looks in the table each time it builds a row, so a bar that exists already uses the
// new factory at its next rebuild. An empty factory counts as none.
void ToolOptionsBar::setRowFactory(Row row, RowFactory factory) {
  rowFactories()[row] = std::move(factory);
}

// Tools that share a row kind, such as brush and blur, keep the same widget when the user switches
// between them. The idle tool falls out of the switch to noTool.
ToolOptionsBar::Row ToolOptionsBar::row(NavigationTool tool) {
  switch (tool) {
  case NavigationTool::move:
    return Row::transformInspector;
  case NavigationTool::brush:
  case NavigationTool::spotHealing:
  case NavigationTool::cloneStamp:
  case NavigationTool::blur:
    return Row::brushControls;
  case NavigationTool::marquee:
  case NavigationTool::lasso:
  case NavigationTool::wand:
    return Row::lassoControls;
  case NavigationTool::gradient:
    return Row::gradientControls;
  case NavigationTool::type:
    return Row::typeControls;
  case NavigationTool::shape:
    return Row::shapeControls;
  case NavigationTool::eyedropper:
    return Row::eyedropper;
  case NavigationTool::hand:
  case NavigationTool::zoom:
    return Row::navigationHeader;
  case NavigationTool::crop:
    return Row::cropControls;
  case NavigationTool::idle:
    break;
  }
  return Row::noTool;
}

ToolOptionsBar::ToolOptionsBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("toolOptionsBar"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Plain);
  separator->setForegroundRole(QPalette::Mid);
  column->addWidget(separator);
  connect(&session_.toolSettings(), &ToolSettingsController::toolChanged, this,
          &ToolOptionsBar::reload);
  connect(&session_.layerSelection(), &LayerSelectionController::activeLayerIDChanged, this,
          [this] {
            if (shownRow_ == Row::transformInspector)
              rebuild();
          });
  // Not done through reload(): with the idle tool the wanted row equals the initial noTool, so
  // reload() would return early and leave row_ null, which rowWidget() dereferences.
  shownRow_ = row(session_.toolSettings().tool());
  rebuild();
}

void ToolOptionsBar::reload() {
  const Row wanted = row(session_.toolSettings().tool());
  // A stand-in row names its tool, so it follows every switch.
  if (wanted == shownRow_ && !standIn_)
    return;
  shownRow_ = wanted;
  rebuild();
}

void ToolOptionsBar::rebuild() {
  QWidget* fresh = makeRow(shownRow_);
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (row_) {
    // replaceWidget() hands back the layout item of the old row, which the caller has to delete;
    // the widget itself is not deleted with it.
    delete column->replaceWidget(row_, fresh);
    // The old row may still be on the stack of one of its own slots.
    row_->hide();
    row_->deleteLater();
  } else {
    // The first row goes in at index 0, above the separator that the constructor has already
    // added.
    column->insertWidget(0, fresh);
  }
  row_ = fresh;
}

/// The eyedropper's row: its title and the "Sample Ring" check box.
static QWidget* eyedropperRow(EditorSession& session, QWidget* parent) {
  auto* row = new OptionRow(localized("Eyedropper"), parent);
  auto* ring = new QCheckBox(localized("Sample Ring"), row);
  ring->setObjectName(QStringLiteral("sampleRing"));
  ViewportController& viewport = session.viewport();
  ring->setChecked(viewport.showsSampleRing());
  // The box and the viewport update each other. The box does not answer its own update, as toggled
  // is only emitted when the checked state really changes. With row as context the connection ends
  // with the row.
  QObject::connect(ring, &QCheckBox::toggled, row,
                   [&viewport](bool on) { viewport.setShowsSampleRing(on); });
  QObject::connect(&viewport, &ViewportController::showsSampleRingChanged, ring,
                   [ring, &viewport] { ring->setChecked(viewport.showsSampleRing()); });
  row->addItem(ring);
  return row;
}

/// The title a row without a factory of its own shows: its tool's.
static QString standInTitle(NavigationTool tool) {
  return title(tool).section(QLatin1Char('('), 0, 0).trimmed();
}

QWidget* ToolOptionsBar::makeRow(Row row) {
  standIn_ = false;
  if (row == Row::eyedropper)
    return eyedropperRow(session_, this);
  if (row == Row::noTool)
    return new OptionRow(localized("Select a tool"), this);
  if (row == Row::navigationHeader)
    return new NavigationToolHeader(session_, this);
  // Looked up after the three rows above, so a factory for one of those has no effect, and before
  // the built-in widgets below, which it replaces.
  if (const auto found = rowFactories().find(row); found != rowFactories().end() && found->second)
    return found->second(session_, this);
  if (row == Row::brushControls)
    return new BrushControls(session_, this);
  if (row == Row::gradientControls)
    return new GradientControls(session_, this);
  if (row == Row::transformInspector)
    return new TransformInspector(session_, this);
  if (row == Row::lassoControls)
    return new LassoControls(session_, this);
  if (row == Row::typeControls)
    return new TypeControls(session_, this);
  if (row == Row::cropControls)
    return new CropControls(session_, this);
  if (row == Row::shapeControls)
    return new ShapeControls(session_, this);
  standIn_ = true;
  return new OptionRow(standInTitle(session_.toolSettings().tool()), this);
}

} // namespace velmora
