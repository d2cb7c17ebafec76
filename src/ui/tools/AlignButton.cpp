/*
 * A button that toggles a popup of arranging commands and keeps its enabled state in step with the
 * session. The popup is built on first opening and reused afterwards; its items call the layer
 * stack directly. Session signals and each opening go through refresh, which decides from the
 * current selection what can be used and hides the popup once nothing can.
 */
#include "ui/tools/AlignButton.h"

#include "model/layers/LayerAlignment.h"
#include "model/layers/LayerDistribution.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/transform/TransformController.h"
#include "ui/chrome/BundledSymbol.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const char* symbolOf(LayerAlignment alignment) {
  switch (alignment) {
  case LayerAlignment::left:
    return "align.horizontal.left";
  case LayerAlignment::horizontalCenter:
    return "align.horizontal.center";
  case LayerAlignment::right:
    return "align.horizontal.right";
  case LayerAlignment::top:
    return "align.vertical.top";
  case LayerAlignment::verticalCenter:
    return "align.vertical.center";
  case LayerAlignment::bottom:
    return "align.vertical.bottom";
  }
  // Reached only by a value outside the listed cases; the switch has no default.
  return "";
}

const char* symbolOf(LayerDistribution distribution) {
  switch (distribution) {
  case LayerDistribution::horizontalCenters:
    return "distribute.horizontal.center";
  case LayerDistribution::verticalCenters:
    return "distribute.vertical.center";
  case LayerDistribution::horizontalSpacing:
    return "distribute.horizontal.fill";
  case LayerDistribution::verticalSpacing:
    return "distribute.vertical.fill";
  }
  return "";
}

/// An icon of the bundled symbol `name`, 15 points, in the button text colour.
QIcon symbolIconOf(const QString& name, const QWidget& widget) {
  // The image is drawn for the widget's current pixel ratio and palette. The popover's icons are
  // made once, so they keep the ratio and colour of its first opening.
  const double ratio = widget.devicePixelRatioF();
  QImage image = bundledSymbolImage(name, 15, ratio, widget.palette().color(QPalette::ButtonText));
  return QIcon(QPixmap::fromImage(std::move(image)));
}

} // namespace

AlignButton::AlignButton(EditorSession& session, QWidget* parent)
    : QPushButton(localized("Align"), parent), session_(session) {
  setObjectName(QStringLiteral("alignButton"));
  // Keeps Enter in a dialog from clicking this button just because it has focus.
  setAutoDefault(false);
  setToolTip(localized("Line layers up with each other, the selection, or the canvas when one "
                       "is selected"));
  connect(this, &QPushButton::clicked, this, [this] {
    if (popover_ && popover_->isVisible())
      popover_->hide();
    else
      showPopover();
  });
  // The three signals cover different inputs of the same answer, so each one recomputes the whole
  // state instead of passing a change along.
  const auto follow = [this] { refresh(); };
  connect(&session_, &EditorSession::guardsChanged, this, follow);
  connect(&session_.transform(), &TransformController::transformEditChanged, this, follow);
  connect(&session_.layerSelection(), &LayerSelectionController::selectedLayerIDsChanged, this,
          follow);
  // The signals report only later changes, so the starting state is read here. No popover exists
  // yet, which refresh allows for.
  refresh();
}

void AlignButton::showPopover() {
  if (!popover_) {
    // As a child of the button the popover is deleted with it, while Qt::Popup makes it a window
    // of its own, placed in global coordinates.
    popover_ = new QFrame(this, Qt::Popup);
    popover_->setObjectName(QStringLiteral("alignPopover"));
    popover_->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover_);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    // Items are parented to the popover at once, before their row joins the column. The order of
    // these calls is the order that items() returns.
    const auto addItem = [this](QHBoxLayout* row, const char* symbol, const QString& text) {
      auto* item = new QToolButton(popover_);
      item->setAutoRaise(true);
      item->setFixedSize(30, 28);
      item->setIconSize(QSize(15, 15));
      item->setIcon(symbolIconOf(QString::fromLatin1(symbol), *this));
      item->setToolTip(text);
      item->setAccessibleName(text);
      row->addWidget(item);
      items_.append(item);
      return item;
    };
    // Capturing by reference is fine here because addRow runs only within this block. The click
    // handlers outlive it, so they copy their alignment or distribution and reach the session
    // through `this`.
    const auto addRow = [&](std::initializer_list<LayerAlignment> alignments,
                            std::initializer_list<LayerDistribution> distributions) {
      auto* row = new QHBoxLayout;
      row->setSpacing(2);
      for (const LayerAlignment alignment : alignments) {
        QToolButton* item = addItem(row, symbolOf(alignment),
                                    localized("Align %1").arg(layerAlignmentTitle(alignment)));
        connect(item, &QToolButton::clicked, this,
                [this, alignment] { session_.layerStack().alignLayers(alignment); });
      }
      for (const LayerDistribution distribution : distributions) {
        QToolButton* item = addItem(row, symbolOf(distribution),
                                    localized("Distribute %1 (three or more layers)")
                                        .arg(layerDistributionTitle(distribution)));
        connect(item, &QToolButton::clicked, this,
                [this, distribution] { session_.layerStack().distributeLayers(distribution); });
        // Kept in a second list as well, because refresh switches these items separately from the
        // alignments.
        distributions_.append(item);
      }
      column->addLayout(row);
    };
    addRow({LayerAlignment::left, LayerAlignment::horizontalCenter, LayerAlignment::right},
           {LayerDistribution::horizontalCenters, LayerDistribution::horizontalSpacing});
    addRow({LayerAlignment::top, LayerAlignment::verticalCenter, LayerAlignment::bottom},
           {LayerDistribution::verticalCenters, LayerDistribution::verticalSpacing});
  }
  // New items start out enabled, so the distributions need their state set before the popover
  // shows.
  refresh();
  // The size must be settled before the position, which centres the popover by its width: a button
  // 80 wide and a popover 200 wide give an x of 40 - 100 = -60 from the button's left edge.
  popover_->adjustSize();
  // Under the button, its arrow on the button's bottom edge.
  const QPoint below = mapToGlobal(QPoint(width() / 2 - popover_->width() / 2, height()));
  popover_->move(below);
  popover_->show();
}

void AlignButton::refresh() {
  const bool arrange = session_.layerStack().canArrangeLayers();
  setEnabled(arrange);
  // Disabling the button does not close an open popover, which is a separate window. Hiding it
  // also spares the alignment items a state of their own: they can be reached only while arranging
  // is possible.
  if (!arrange && popover_)
    popover_->hide();
  // With two layers selected the alignments stay usable and the distributions are disabled. Before
  // the first opening the list is empty and the loop does nothing.
  const bool three = arrange && session_.layerSelection().selectedLayerIDs().size() >= 3;
  for (QToolButton* item : distributions_)
    item->setEnabled(three);
}

} // namespace velmora
