/*
 * Lays out the editor of one session and keeps two things in step with state held elsewhere. The
 * layers panel's width lives in the settings: a drag on the resize edge stores it, and the panel
 * is then sized from the stored value. The session's viewport holds the canvas-only flag, and each
 * change of it shows or hides everything around the canvas.
 */
#include "ui/ContentView.h"

#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/CanvasArea.h"
#include "ui/PanelResizeEdge.h"
#include "ui/StatusStrip.h"
#include "ui/ToolOptionsBar.h"
#include "ui/WidthReader.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/layers/LayersPanel.h"
#include "ui/tools/CanvasEventMonitor.h"
#include "ui/tools/CanvasKeys.h"
#include "ui/tools/ToolRail.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

static const QString layersPanelWidthKey = QStringLiteral("layersPanelWidth");

static QFrame* separatorLine(QFrame::Shape shape, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// Only numeric types and text are read, so a stored bool, for example, counts as absent. The
// result is not limited to the panel's range; applyLayersPanelWidth() does that.
double ContentView::storedLayersPanelWidth(const QSettings& settings) {
  const QVariant value = settings.value(layersPanelWidthKey);
  bool ok = false;
  double width = 0;
  switch (value.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float:
    width = value.toDouble(&ok);
    break;
  case QMetaType::QString:
    // The settings file keeps numbers as text.
    width = value.toString().toDouble(&ok);
    break;
  default:
    break;
  }
  return ok && std::isfinite(width) ? width : narrowestLayersPanel;
}

ContentView::ContentView(EditorSession& session, std::function<void()> open, QWidget* parent)
    : QWidget(parent), session_(session), optionBar_(new ToolOptionsBar(session, this)),
      toolRail_(new ToolRail(session, this)), railSeparator_(separatorLine(QFrame::VLine, this)),
      canvasArea_(new CanvasArea(session, std::move(open), this)),
      layersPanel_(new LayersPanel(session, this)),
      statusSeparator_(separatorLine(QFrame::HLine, this)),
      statusStrip_(new StatusStrip(session, this)) {
  setObjectName(QStringLiteral("contentView"));
  statusStrip_->followPicture(canvasArea_->canvas());
  resizeEdge_ = new PanelResizeEdge([] { return storedLayersPanelWidth(QSettings()); },
                                    [this](double width) {
                                      // The width is stored first, because applyLayersPanelWidth()
                                      // takes no argument and reads it back from the settings.
                                      QSettings().setValue(layersPanelWidthKey, width);
                                      applyLayersPanelWidth();
                                    },
                                    narrowestLayersPanel, widestLayersPanel, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(optionBar_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(toolRail_);
  row->addWidget(railSeparator_);
  // The only stretch in the row, so the canvas takes whatever width the fixed layers panel and the
  // other pieces leave.
  row->addWidget(canvasArea_, 1);
  row->addWidget(resizeEdge_);
  row->addWidget(layersPanel_);
  column->addLayout(row, 1);
  column->addWidget(statusSeparator_);
  column->addWidget(statusStrip_);

  new WidthReader(*statusStrip_, [this](double width) {
    // Set before the signal, so that a listener calling windowWidth() gets the new value.
    windowWidth_ = width;
    emit windowWidthChanged();
  });
  // The canvas's keys act by the shortcut table's rows, as in the layer table;
  // its monitor takes the zoom and blend keys from the rest of the window.
  CanvasKeys::install(canvasArea_->canvas());
  CanvasEventMonitor::attach(canvasArea_->canvas());
  // The cursors draw the program's own symbols.
  CanvasCursors::setSymbolPainter(
      [](QPainter& painter, const QString& name, const QRectF& rect, const QColor& ink) {
        return paintBundledSymbol(painter, name, rect, ink);
      });
  applyLayersPanelWidth();
  // The signal reports only later changes, and a view made for a session already in canvas-only
  // mode must start with its chrome hidden.
  applyCanvasOnly();
  connect(&session_.viewport(), &ViewportController::canvasOnlyChanged, this,
          &ContentView::applyCanvasOnly);
}

// The canvas area is left out of the list on purpose: it stays visible, and the layout gives it
// the space of the hidden pieces.
void ContentView::applyCanvasOnly() {
  const bool chrome = !session_.viewport().canvasOnly();
  for (QWidget* piece :
       {static_cast<QWidget*>(optionBar_), static_cast<QWidget*>(toolRail_),
        static_cast<QWidget*>(railSeparator_), resizeEdge_, static_cast<QWidget*>(layersPanel_),
        static_cast<QWidget*>(statusSeparator_), static_cast<QWidget*>(statusStrip_)})
    piece->setVisible(chrome);
}

// Clamps only what is shown and leaves the setting alone: a stored 900 gives a panel of 372, and
// 300.6 gives 301.
void ContentView::applyLayersPanelWidth() {
  const double width =
      std::clamp(storedLayersPanelWidth(QSettings()), narrowestLayersPanel, widestLayersPanel);
  layersPanel_->setFixedWidth(static_cast<int>(std::lround(width)));
}

} // namespace velmora
