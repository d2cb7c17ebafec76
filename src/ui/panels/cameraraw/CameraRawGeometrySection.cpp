// The Geometry section of the develop panel: Upright with guide drawing, the projection, the
// seven transform rows and Constrain Crop.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/chrome/SegmentedPicker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

using S = CameraRawSettings;

// Draws the line symbol in the given colour. The pixmap has 32 by 32 device pixels at a ratio of
// 2, so painting happens in a 16 by 16 logical square, which is why the target rectangle is 16 and
// not 32 wide.
QIcon lineIcon(const QColor& ink) {
  QPixmap pixmap(32, 32);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap has undefined content, so it must be cleared before the symbol is drawn.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBundledSymbol(painter, QStringLiteral("line.diagonal"), QRectF(0, 0, 16, 16), ink);
  return QIcon(pixmap);
}

} // namespace

// Stores the mode and, when Upright is switched off in the middle of drawing, ends the drawing
// too. Without that the edit would stay in drawing mode while refreshGeometrySection hides the
// button that leaves it. Finished guides remain in the settings, so going back to Guided finds
// them again.
void CameraRawControls::setUpright(CameraRawUprightMode mode) {
  changeCameraRaw([mode](S& s) { s.geometry.upright = mode; });
  // There may be no edit, hence the null test. The remaining conditions limit the clean-up to a
  // switch to Off while guides are being drawn.
  if (FilterEdit* e = edit();
      e && mode == CameraRawUprightMode::off && e->drawingCameraRawGeometryGuide) {
    e->drawingCameraRawGeometryGuide = false;
    e->cameraRawGuideDraft.reset();
    // The two fields were changed directly on the edit, so the signal has to be sent by hand for
    // listeners to learn of it.
    emit session_.adjustmentEdits().filterEditChanged();
    ViewportController& viewport = session_.viewport();
    // The revision moves on by one, as in toggleGuideDrawing, so that its value differs after the
    // drawing state has changed.
    viewport.setBrushRevision(viewport.brushRevision() + 1);
  }
  refresh();
}

// Flips drawing mode on the current edit. On leaving, an unfinished guide is dropped; guides
// already in the settings are not touched. With no edit nothing is flipped, but the revision still
// moves and the controls are still refreshed.
void CameraRawControls::toggleGuideDrawing() {
  if (FilterEdit* e = edit()) {
    e->drawingCameraRawGeometryGuide = !e->drawingCameraRawGeometryGuide;
    if (!e->drawingCameraRawGeometryGuide)
      e->cameraRawGuideDraft.reset();
    emit session_.adjustmentEdits().filterEditChanged();
  }
  ViewportController& viewport = session_.viewport();
  viewport.setBrushRevision(viewport.brushRevision() + 1);
  refresh();
}

void CameraRawControls::buildGeometrySection(QVBoxLayout& body) {
  QWidget* parent = body.parentWidget();
  subheading(body, VELMORA_TR_NOOP("Upright"));
  // The order of the titles gives the button ids: 0 is Off and 1 is Guided. The handler below and
  // refreshGeometrySection both rely on these numbers.
  upright_ = new SegmentedPicker({localized("Off"), localized("Guided")}, parent);
  upright_->setObjectName(QStringLiteral("upright"));
  upright_->setAccessibleName(localized("Upright"));
  upright_->setToolTip(localized("Off leaves the picture as it is. Guided straightens from lines "
                                 "you draw on the picture."));
  // The idClicked signal is sent for clicks and not for setChecked, so a refresh that checks a
  // button does not write the mode back.
  connect(&upright_->group(), &QButtonGroup::idClicked, this, [this](int id) {
    setUpright(id == 1 ? CameraRawUprightMode::guided : CameraRawUprightMode::off);
  });
  body.addWidget(upright_, 0, Qt::AlignLeft);

  drawGuides_ = new QPushButton(localized("Draw Guides"), parent);
  drawGuides_->setObjectName(QStringLiteral("drawGuides"));
  drawGuides_->setToolTip(
      localized("Draw two or more lines on the preview that should be level or vertical."));
  connect(drawGuides_, &QPushButton::clicked, this, &CameraRawControls::toggleGuideDrawing);
  body.addWidget(drawGuides_, 0, Qt::AlignLeft);
  guideNote_ =
      new QLabel(localized("Drag on the layer to place a guide. Draw at least two lines."), parent);
  guideNote_->setObjectName(QStringLiteral("guideNote"));
  guideNote_->setWordWrap(true);
  QFont caption = guideNote_->font();
  // Relative to the inherited size, so a 10 point font gives an 8.5 point note.
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  guideNote_->setFont(caption);
  guideNote_->setForegroundRole(QPalette::PlaceholderText);
  body.addWidget(guideNote_);
  clearGuides_ = new QPushButton(localized("Clear Guides"), parent);
  clearGuides_->setObjectName(QStringLiteral("clearGuides"));
  clearGuides_->setToolTip(localized("Remove every guide line."));
  // Empties the list of guides but leaves the mode and the drawing state alone, so the user can go
  // on drawing at once. With the list empty, the next refresh hides this button.
  connect(clearGuides_, &QPushButton::clicked, this,
          [this] { changeCameraRaw([](S& s) { s.geometry.guides.clear(); }); });
  body.addWidget(clearGuides_, 0, Qt::AlignLeft);

  auto* projectionRow = new QWidget(parent);
  auto* line = new QHBoxLayout(projectionRow);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* projectionLabel = new QLabel(localized("Projection"), projectionRow);
  projectionLabel->setMinimumWidth(CameraRawSliderRow::minimumLabelWidth);
  line->addWidget(projectionLabel);
  projection_ = new QComboBox(projectionRow);
  projection_->setObjectName(QStringLiteral("projection"));
  projection_->addItem(localized("Perspective"));
  projection_->addItem(localized("Rectilinear"));
  projection_->setAccessibleName(localized("Projection"));
  projection_->setToolTip(
      localized("Perspective allows stronger keystone. Rectilinear keeps the warp gentler."));
  connect(projection_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_)
      return;
    // Index 1 is Rectilinear and any other index is taken as Perspective. The order of the two
    // items added above must agree with this and with the reverse mapping in
    // refreshGeometrySection.
    const auto projection =
        index == 1 ? CameraRawProjection::rectilinear : CameraRawProjection::perspective;
    changeCameraRaw([projection](S& s) { s.geometry.projection = projection; });
  });
  line->addWidget(projection_, 1);
  body.addWidget(projectionRow);

  // Adds a row whose limits are symmetric about its reset value of 0. A range of 45 gives -45 to
  // 45, as for Rotate; the other rows use 100.
  const auto add = [&](const char* key, const char* label, const char* help, CameraRawField field,
                       double range) {
    const CameraRawRowSpec spec{key,
                                label,
                                help,
                                field,
                                -range,
                                range,
                                1,
                                1,
                                0,
                                std::nullopt,
                                CameraRawSlider::Track::plain,
                                0,
                                0};
    // addRow creates the row, and its writer is then set to setPlain. The second argument is
    // ignored because no row here has a view that depends on how the change was made. The field is
    // captured by value, as the parameter is gone when the writer runs.
    CameraRawSliderRow* r = addRow(body, spec);
    r->setLabelResets(false);
    r->setWriter([this, field](double value, bool) { setPlain(field, value); });
  };
  // The geometry values are nested one level down in the settings, so each row brings a lambda
  // that returns a reference to its member.
  add(
      "geometryVertical", VELMORA_TR_NOOP("Vertical"),
      VELMORA_TR_NOOP("Straightens vertical lines toward the center."),
      [](S& s) -> double& { return s.geometry.vertical; }, 100);
  add(
      "geometryHorizontal", VELMORA_TR_NOOP("Horizontal"),
      VELMORA_TR_NOOP("Straightens horizontal lines toward the center."),
      [](S& s) -> double& { return s.geometry.horizontal; }, 100);
  add(
      "geometryRotate", VELMORA_TR_NOOP("Rotate"),
      VELMORA_TR_NOOP("Rotates the picture around its center."),
      [](S& s) -> double& { return s.geometry.rotate; }, 45);
  add(
      "geometryAspect", VELMORA_TR_NOOP("Aspect"),
      VELMORA_TR_NOOP("Stretches width relative to height."),
      [](S& s) -> double& { return s.geometry.aspect; }, 100);
  add(
      "geometryScale", VELMORA_TR_NOOP("Scale"),
      VELMORA_TR_NOOP("Zooms the transformed picture within the frame."),
      [](S& s) -> double& { return s.geometry.scale; }, 100);
  add(
      "geometryOffsetX", VELMORA_TR_NOOP("Offset X"),
      VELMORA_TR_NOOP("Moves the picture left or right."),
      [](S& s) -> double& { return s.geometry.offsetX; }, 100);
  add(
      "geometryOffsetY", VELMORA_TR_NOOP("Offset Y"),
      VELMORA_TR_NOOP("Moves the picture up or down."),
      [](S& s) -> double& { return s.geometry.offsetY; }, 100);

  constrainCrop_ = new QCheckBox(localized("Constrain Crop"), parent);
  constrainCrop_->setObjectName(QStringLiteral("constrainCrop"));
  constrainCrop_->setToolTip(localized("Crops empty edges after the transform and fits the "
                                       "result back into the frame."));
  // Connected to clicked and not to toggled, because setChecked in refreshGeometrySection also
  // sends toggled when the state changes.
  connect(constrainCrop_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_)
      changeCameraRaw([on](S& s) { s.geometry.constrainCrop = on; });
  });
  body.addWidget(constrainCrop_);
}

// Brings the controls in line with the settings and the drawing state. The section must have been
// built first. The edit may be null, which counts as not drawing.
void CameraRawControls::refreshGeometrySection(const FilterEdit* edit,
                                               const CameraRawSettings& settings) {
  const CameraRawGeometrySettings& g = settings.geometry;
  const bool guided = g.upright == CameraRawUprightMode::guided;
  if (QAbstractButton* b = upright_->group().button(guided ? 1 : 0))
    b->setChecked(true);
  const bool drawing = edit && edit->drawingCameraRawGeometryGuide;
  // Off hides all three controls, even if guides are still stored. In Guided mode the button
  // always shows, the note shows only while drawing, and Clear Guides shows only when there is a
  // guide to remove. Guided with one guide and drawing ended shows the two buttons without the
  // note.
  drawGuides_->setVisible(guided);
  guideNote_->setVisible(guided && drawing);
  clearGuides_->setVisible(guided && !g.guides.empty());
  // The icon and colour are rebuilt only when the drawing state differs from the one remembered in
  // the button's property. An unset property reads as false, so a first refresh while not drawing
  // would see no difference; the test for a missing icon covers that case.
  if (drawGuides_->icon().isNull() || drawGuides_->property("drawing").toBool() != drawing) {
    const QColor ink =
        drawing ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
    drawGuides_->setIcon(lineIcon(ink));
    // A changed copy of the palette is set back, which leaves the button's other colours as they
    // were.
    QPalette buttonPalette = drawGuides_->palette();
    buttonPalette.setColor(QPalette::ButtonText, ink);
    drawGuides_->setPalette(buttonPalette);
    drawGuides_->setProperty("drawing", drawing);
  }
  const int projection = g.projection == CameraRawProjection::rectilinear ? 1 : 0;
  if (projection_->currentIndex() != projection)
    projection_->setCurrentIndex(projection);
  constrainCrop_->setChecked(g.constrainCrop);
}

} // namespace velmora
