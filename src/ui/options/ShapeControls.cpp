/*
 * Builds the shape tool's row of controls and ties them in both directions to the session's tool
 * settings. A change by the user goes to a setter there; the change signals then run refresh,
 * which reads the settings back into the controls while refreshing_ keeps the sliders and the
 * check box from writing again. Text typed into a field waits until editing finishes, when it is
 * parsed, limited and stored. One event filter serves the controls and hands the keyboard to the
 * canvas. The menu pictures are drawn in black once, cached for the process and tinted for each
 * bar.
 */
#include "ui/options/ShapeControls.h"

#include "platform/Localization.h"
#include "render/composite/DrawingContext.h"
#include "render/shapes/ShapeDrawing.h"
#include "session/color/ColorPickerController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/tools/ShapeController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/options/OptionBarFrame.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>

namespace velmora {

namespace {

// The order is that of the segment titles and of kinds_: a segment's index is looked up here
// directly, so all three must change together.
constexpr ShapeKind kindCases[] = {ShapeKind::rectangle, ShapeKind::ellipse, ShapeKind::line};
// A style's place here is its index in the style menu, used both to store a choice and to show the
// current one.
constexpr ShapeLineStyle styleCases[] = {ShapeLineStyle::solid, ShapeLineStyle::dotted,
                                         ShapeLineStyle::dashed, ShapeLineStyle::longDash};
constexpr ShapeLineCap capCases[] = {ShapeLineCap::square, ShapeLineCap::round};
/// The pictures are drawn at twice their size in points, for sharp screens.
constexpr int pictureScale = 2;

/// The menu pictures by name, drawn once for the life of the process.
QHash<QString, QImage>& templateImageCache() {
  // A function-local static is created on the first call, so no picture work is done at program
  // start.
  static QHash<QString, QImage> cache;
  return cache;
}

int& drawnPictures() {
  static int count = 0;
  return count;
}

/// The picture named `name` of `size` points: from the cache, or drawn in
/// black by `draw` (given a bitmap at pictureScale) and kept.
QImage cachedTemplateImage(const QString& name, QSize size,
                           const std::function<void(QImage&)>& draw) {
  // The name alone is the key. On a hit `size` and `draw` are ignored, so two different pictures
  // must never share a name.
  QHash<QString, QImage>& cache = templateImageCache();
  if (const auto found = cache.constFind(name); found != cache.cend())
    return *found;
  // For 84 by 10 points this makes 168 by 20 pixels.
  QImage image(size * pictureScale, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  draw(image);
  // Set only after drawing. A QPainter applies the image's ratio by itself, so setting it earlier
  // would double the scaling that the drawing code already does.
  image.setDevicePixelRatio(pictureScale);
  ++drawnPictures();
  cache.insert(name, image);
  return image;
}

/// A black picture recoloured in `color`, as a menu tints its template images.
QIcon tinted(const QImage& picture, const QColor& color) {
  // Works on a converted image, leaving the cached black one as it is for the next bar.
  QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    // The inner block ends the painter before the image is turned into a pixmap.
    QPainter painter(&image);
    // SourceIn keeps the picture's alpha and takes the colour from the fill, so soft edges stay
    // soft in the new colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
  }
  image.setDevicePixelRatio(picture.devicePixelRatio());
  return QIcon(QPixmap::fromImage(image));
}

QString styleTitle(ShapeLineStyle style) {
  switch (style) {
  case ShapeLineStyle::solid:
    return localized("Solid");
  case ShapeLineStyle::dotted:
    return localized("Dotted");
  case ShapeLineStyle::dashed:
    return localized("Dashed");
  case ShapeLineStyle::longDash:
    return localized("Long Dash");
  }
  return {};
}

QString capTitle(ShapeLineCap cap) {
  return cap == ShapeLineCap::square ? localized("Square") : localized("Round");
}

// Writes the number as the user's locale does, with 5000 as "5,000" in US English, so the text has
// to be read back by parsedNumber, which uses the same locale. Only the shown text is rounded:
// 12.6 appears as "13".
QString wholeNumber(double value) {
  return QLocale().toString(value, 'f', 0);
}

/// A group of items 6 points apart with `help` as its tooltip.
QHBoxLayout* groupRow(QWidget* group, const QString& help) {
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  group->setToolTip(help);
  return row;
}

} // namespace

// Finiteness is tested first because std::clamp lets NaN through. So 0.2 gives 1 and 9000 gives
// 5000, but infinity gives 4, not the upper limit.
double ShapeControls::storedLineWidth(double value) {
  return std::isfinite(value) ? std::clamp(value, 1.0, 5000.0) : 4.0;
}

// Here -3 gives 0 and 9000 gives 5000, while NaN and both infinities give 0, a square corner.
double ShapeControls::storedCornerRadius(double value) {
  return std::isfinite(value) ? std::clamp(value, 0.0, 5000.0) : 0.0;
}

// Empty text fails the conversion too and gives none, on which the callers keep the stored value.
std::optional<double> ShapeControls::parsedNumber(const QString& text) {
  bool ok = false;
  const double value = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok)
    return std::nullopt;
  return value;
}

// The sample runs from x 2 to 82 at y 5, the middle of the 84 by 10 picture, leaving 2 points at
// each end.
QImage ShapeControls::styleImage(ShapeLineStyle style) {
  const QString name = QStringLiteral("style.") + rawValue(style);
  return cachedTemplateImage(name, QSize(84, 10), [style](QImage& image) {
    DrawingContext context(image);
    context.scale(pictureScale, pictureScale);
    drawShapeLine(style, ShapeLineCap::round, QPointF(2, 5), QPointF(82, 5), 2, Qt::black, context);
  });
}

// Shows one end of a thick line. The outline spans y 1.5 to 12.5, and its cap reaches 5.5 points
// past the end at x 10, to 15.5, which fits the 18-point width. At the left the cap falls outside
// the picture, so only the right end is seen finished.
QImage ShapeControls::capImage(ShapeLineCap cap) {
  const QString name = QStringLiteral("cap.") + rawValue(cap);
  return cachedTemplateImage(name, QSize(18, 14), [cap](QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pictureScale, pictureScale);
    QPainterPath segment;
    segment.moveTo(0, 7);
    segment.lineTo(10, 7);
    // How far an 11-point line with this cap reaches, then the line itself
    // and a dot on its end.
    QPainterPathStroker outline;
    outline.setWidth(11);
    outline.setCapStyle(cap == ShapeLineCap::round ? Qt::RoundCap : Qt::SquareCap);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setMiterLimit(10);
    const QPen pen(Qt::black, 1.5);
    // Strokes the edge of the widened line instead of filling it, so the centre line and the end
    // dot stay visible inside.
    painter.strokePath(outline.createStroke(segment), pen);
    painter.strokePath(segment, pen);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(10, 7), 2, 2);
  });
}

int ShapeControls::drawnImageCount() {
  return drawnPictures();
}

// Creates all controls first, connects the session's signals next and calls refresh last, since
// refresh touches every control and must not run before they exist.
ShapeControls::ShapeControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("shapeControls"));
  const OptionBarFrame frame(*this, QStringLiteral("shape"));
  frame.title().setText(localized("Shape"));
  QWidget* items = &frame.items();
  // The lambdas below keep using this reference after the constructor returns, so the session has
  // to outlive the bar.
  ToolSettingsController& tools = session_.toolSettings();

  QButtonGroup* kinds = frame.addSegments(
      "shapeKind", {localized("Rectangle"), localized("Ellipse"), localized("Line")},
      localized("Shift-U (or Tab) steps through Rectangle, Ellipse and Line"), refreshing_,
      [this, &tools](int i) {
        // The draft is dropped before the kind is compared, so this happens even when the clicked
        // kind is the current one.
        session_.shapes().cancelShapeDraft();
        if (i >= 0 && i < 3 && tools.shapeKind() != kindCases[i])
          tools.setShapeKind(kindCases[i]);
      });
  // Relies on the group's button ids being the segment indices 0 to 2, in the order of kindCases.
  for (int i = 0; i < 3; ++i)
    kinds_[i] = kinds->button(i);

  swatch_ = new QPushButton(items);
  swatch_->setObjectName(QStringLiteral("shapeFillSwatch"));
  swatch_->setFixedSize(36, 18);
  swatch_->setFlat(true);
  swatch_->setAccessibleName(localized("Fill color"));
  swatch_->setToolTip(localized("Shapes fill with the foreground color; click to change it"));
  connect(swatch_, &QPushButton::clicked, this,
          [this] { session_.colorPicking().openPaletteColorPicker(false); });
  frame.add(swatch_);

  // The line's width, dash style and cap.
  lineGroup_ = new QWidget(items);
  lineGroup_->setObjectName(QStringLiteral("shapeLineGroup"));
  auto* lineRow = new QHBoxLayout(lineGroup_);
  lineRow->setContentsMargins(0, 0, 0, 0);
  lineRow->setSpacing(12);
  auto* widthGroup = new QWidget(lineGroup_);
  QHBoxLayout* widthRow = groupRow(widthGroup, QString());
  widthLabel_ = new QLabel(localized("Width"), widthGroup);
  widthLabel_->setObjectName(QStringLiteral("shapeWidthLabel"));
  widthRow->addWidget(widthLabel_);
  new NumericScrub(
      *widthLabel_, [&tools] { return tools.shapeLineWidth(); },
      [&tools](double value) { tools.setShapeLineWidth(value); }, {1, 1, 5000, std::nullopt});
  widthSlider_ = new QSlider(Qt::Horizontal, widthGroup);
  widthSlider_->setObjectName(QStringLiteral("shapeWidthSlider"));
  widthSlider_->setFixedWidth(100);
  widthSlider_->setRange(1, 50);
  // The slider ends at 50 while the width may be 5000. With a stored width of 300, refresh moves
  // the slider to 50, and without the guard that would overwrite 300 with 50.
  connect(widthSlider_, &QSlider::valueChanged, this, [this](int position) {
    if (!refreshing_)
      setLineWidth(position);
  });
  widthRow->addWidget(widthSlider_);
  auto* widthField = new QWidget(widthGroup);
  auto* widthFieldRow = new QHBoxLayout(widthField);
  widthFieldRow->setContentsMargins(0, 0, 0, 0);
  widthFieldRow->setSpacing(2);
  width_ = new QLineEdit(widthField);
  width_->setObjectName(QStringLiteral("shapeWidthField"));
  width_->setAccessibleName(localized("Width"));
  fitFieldToValues(*width_, {wholeNumber(5000)}, 48);
  width_->installEventFilter(this);
  widthFieldRow->addWidget(width_);
  widthFieldRow->addWidget(new QLabel(QStringLiteral("px"), widthField));
  widthRow->addWidget(widthField);
  // Steps start from the stored width, not from text still being typed, and the clamp stops them
  // at 1 and 5000.
  new ArrowStepping(
      *width_, 1, [&tools] { return tools.shapeLineWidth(); },
      [this](double value) { setLineWidth(std::clamp(value, 1.0, 5000.0)); });
  connect(width_, &QLineEdit::editingFinished, this, &ShapeControls::applyWidthField);
  lineRow->addWidget(widthGroup);

  const QColor ink = palette().color(QPalette::WindowText);
  auto* styleGroup = new QWidget(lineGroup_);
  QHBoxLayout* styleRow =
      groupRow(styleGroup, localized("Solid, dashed or dotted; dashes grow with the line's width"));
  styleRow->addWidget(new QLabel(localized("Style"), styleGroup));
  style_ = new QComboBox(styleGroup);
  style_->setObjectName(QStringLiteral("shapeStyleMenu"));
  style_->setAccessibleName(localized("Style"));
  style_->setIconSize(QSize(84, 10));
  for (ShapeLineStyle style : styleCases) {
    // The item shows only its picture, so the style's name is supplied for screen readers and as a
    // tooltip instead.
    style_->addItem(tinted(styleImage(style), ink), QString());
    style_->setItemData(style_->count() - 1, styleTitle(style), Qt::AccessibleTextRole);
    style_->setItemData(style_->count() - 1, styleTitle(style), Qt::ToolTipRole);
  }
  style_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // QComboBox emits activated only when the user picks an item, not on setCurrentIndex, so this
  // needs no refreshing_ check, unlike the sliders.
  connect(style_, &QComboBox::activated, this, [&tools](int index) {
    if (index >= 0 && index < 4)
      tools.setShapeLineStyle(styleCases[index]);
  });
  style_->installEventFilter(this);
  styleRow->addWidget(style_);
  lineRow->addWidget(styleGroup);

  auto* capGroup = new QWidget(lineGroup_);
  QHBoxLayout* capRow = groupRow(
      capGroup, localized("How the line's ends, and each of its dashes and dots, are finished"));
  capRow->addWidget(new QLabel(localized("Cap"), capGroup));
  cap_ = new QComboBox(capGroup);
  cap_->setObjectName(QStringLiteral("shapeCapMenu"));
  cap_->setAccessibleName(localized("Cap"));
  cap_->setIconSize(QSize(18, 14));
  for (ShapeLineCap cap : capCases)
    cap_->addItem(tinted(capImage(cap), ink), capTitle(cap));
  cap_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(cap_, &QComboBox::activated, this, [&tools](int index) {
    if (index >= 0 && index < 2)
      tools.setShapeLineCap(capCases[index]);
  });
  cap_->installEventFilter(this);
  capRow->addWidget(cap_);
  lineRow->addWidget(capGroup);
  frame.add(lineGroup_);

  // The rectangle's corners.
  rectangleGroup_ = new QWidget(items);
  rectangleGroup_->setObjectName(QStringLiteral("shapeRectangleGroup"));
  auto* rectangleRow = new QHBoxLayout(rectangleGroup_);
  rectangleRow->setContentsMargins(0, 0, 0, 0);
  rectangleRow->setSpacing(12);
  auto* radiusGroup = new QWidget(rectangleGroup_);
  QHBoxLayout* radiusRow =
      groupRow(radiusGroup,
               localized("Round the rectangle's corners by this many pixels; 0 keeps them square"));
  radiusLabel_ = new QLabel(localized("Radius"), radiusGroup);
  radiusLabel_->setObjectName(QStringLiteral("shapeRadiusLabel"));
  radiusRow->addWidget(radiusLabel_);
  new NumericScrub(
      *radiusLabel_, [&tools] { return tools.shapeCornerRadius(); },
      [&tools](double value) { tools.setShapeCornerRadius(value); }, {1, 0, 5000, std::nullopt});
  radiusSlider_ = new QSlider(Qt::Horizontal, radiusGroup);
  radiusSlider_->setObjectName(QStringLiteral("shapeRadiusSlider"));
  radiusSlider_->setFixedWidth(100);
  radiusSlider_->setRange(0, 200);
  // Guarded like the width: a stored radius of 350 shows as 200 on the slider and must not be cut
  // down to that by a refresh.
  connect(radiusSlider_, &QSlider::valueChanged, this, [this](int position) {
    if (!refreshing_)
      setCornerRadius(position);
  });
  radiusRow->addWidget(radiusSlider_);
  auto* radiusField = new QWidget(radiusGroup);
  auto* radiusFieldRow = new QHBoxLayout(radiusField);
  radiusFieldRow->setContentsMargins(0, 0, 0, 0);
  radiusFieldRow->setSpacing(2);
  radius_ = new QLineEdit(radiusField);
  radius_->setObjectName(QStringLiteral("shapeRadiusField"));
  radius_->setAccessibleName(localized("Radius"));
  fitFieldToValues(*radius_, {wholeNumber(5000)}, 48);
  radius_->installEventFilter(this);
  radiusFieldRow->addWidget(radius_);
  radiusFieldRow->addWidget(new QLabel(QStringLiteral("px"), radiusField));
  radiusRow->addWidget(radiusField);
  new ArrowStepping(
      *radius_, 1, [&tools] { return tools.shapeCornerRadius(); },
      [this](double value) { setCornerRadius(std::clamp(value, 0.0, 5000.0)); });
  connect(radius_, &QLineEdit::editingFinished, this, &ShapeControls::applyRadiusField);
  rectangleRow->addWidget(radiusGroup);
  smooth_ = new QCheckBox(localized("Smooth Corners"), rectangleGroup_);
  smooth_->setObjectName(QStringLiteral("shapeSmoothCorners"));
  // toggled is also emitted when refresh calls setChecked, hence the guard.
  connect(smooth_, &QCheckBox::toggled, this, [this, &tools](bool on) {
    if (!refreshing_)
      tools.setShapeSmoothing(on);
  });
  smooth_->installEventFilter(this);
  rectangleRow->addWidget(smooth_);
  frame.add(rectangleGroup_);
  // The items keep their own widths and stand at the start of the bar, also
  // in Ellipse mode, where neither group of settings shows.
  frame.row().addStretch(1);
  // Together with the filters installed above on the fields, menus and check box, these let Escape
  // leave the row from whichever of its controls has the keyboard.
  for (QAbstractButton* kind : kinds_)
    kind->installEventFilter(this);
  swatch_->installEventFilter(this);
  widthSlider_->installEventFilter(this);
  radiusSlider_->installEventFilter(this);

  // Calls refresh directly when a signal arrives; nothing is queued or merged, so two changes in a
  // row refresh twice.
  const auto refreshLater = [this] { refresh(); };
  // The brush signal belongs here because the swatch takes its colour from the brush settings.
  for (auto changed :
       {&ToolSettingsController::shapeKindChanged, &ToolSettingsController::shapeLineWidthChanged,
        &ToolSettingsController::shapeLineStyleChanged,
        &ToolSettingsController::shapeLineCapChanged,
        &ToolSettingsController::shapeCornerRadiusChanged,
        &ToolSettingsController::shapeSmoothingChanged,
        &ToolSettingsController::brushSettingsChanged})
    connect(&tools, changed, this, refreshLater);
  // These two signals change no setting; they matter for whether the row is enabled.
  connect(&session_.busyState(), &BusyStateController::showsBusyChanged, this, refreshLater);
  connect(&session_, &EditorSession::documentChanged, this, refreshLater);
  refresh();
}

// Writes only a differing value, so finishing an edit that changed nothing does not touch the
// settings.
void ShapeControls::setLineWidth(double value) {
  ToolSettingsController& tools = session_.toolSettings();
  if (value != tools.shapeLineWidth())
    tools.setShapeLineWidth(value);
}

void ShapeControls::setCornerRadius(double value) {
  ToolSettingsController& tools = session_.toolSettings();
  if (value != tools.shapeCornerRadius())
    tools.setShapeCornerRadius(value);
}

// The field is rewritten whatever was typed: "abc" brings back the stored width, and 9000 is
// stored and shown as 5000. setText also clears the field's modified mark, which lets refresh
// update it again while it has focus.
void ShapeControls::applyWidthField() {
  if (const std::optional<double> typed = parsedNumber(width_->text()))
    setLineWidth(storedLineWidth(*typed));
  width_->setText(wholeNumber(session_.toolSettings().shapeLineWidth()));
}

// Follows the same steps as the width field, with 0 allowed: typing -3 stores and shows 0.
void ShapeControls::applyRadiusField() {
  if (const std::optional<double> typed = parsedNumber(radius_->text()))
    setCornerRadius(storedCornerRadius(*typed));
  radius_->setText(wholeNumber(session_.toolSettings().shapeCornerRadius()));
}

// The request is a counter, so asking again is still a change of value, even if the canvas was the
// last to be asked for.
void ShapeControls::focusCanvas() {
  ViewportController& viewport = session_.viewport();
  viewport.setCanvasFocusRequest(viewport.canvasFocusRequest() + 1);
}

bool ShapeControls::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool field = watched == width_ || watched == radius_;
    // Return counts only in the two fields; on other controls it passes through to their own
    // handling, while Escape is taken from all watched ones.
    if ((field && enter) || key == Qt::Key_Escape) {
      // The event is consumed below and the field never sees this Return, so the typed value has
      // to be applied here, before the focus is asked to move.
      if (enter && watched == width_)
        applyWidthField();
      if (enter && watched == radius_)
        applyRadiusField();
      focusCanvas();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Copies the settings into the controls. refreshing_ has to stay set until the last control is
// updated, because the slider and check box handlers would otherwise store the limited values
// shown here.
void ShapeControls::refresh() {
  refreshing_ = true;
  const ToolSettingsController& tools = session_.toolSettings();
  const ShapeKind kind = tools.shapeKind();
  for (int i = 0; i < 3; ++i)
    kinds_[i]->setChecked(kind == kindCases[i]);
  const BrushSettings& brush = tools.brushSettings();
  // Limits each component to the range of an ordinary RGB colour, so a red of 1.2 is shown as 1.
  const QColor fill = QColor::fromRgbF(float(std::clamp(brush.red, 0.0, 1.0)),
                                       float(std::clamp(brush.green, 0.0, 1.0)),
                                       float(std::clamp(brush.blue, 0.0, 1.0)));
  swatch_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; border: 1px solid rgba(0,0,0,128);"
                     " border-radius: 3px; }")
          .arg(fill.name()));
  // An ellipse matches neither test, so both groups are hidden for it.
  lineGroup_->setVisible(kind == ShapeKind::line);
  rectangleGroup_->setVisible(kind == ShapeKind::rectangle);

  const double width = tools.shapeLineWidth();
  // Shows 12.6 as 13 and 300 as 50. A width that is not finite is replaced by 4 first, since
  // std::lround has no defined result for it.
  widthSlider_->setValue(
      int(std::lround(std::clamp(std::isfinite(width) ? width : 4.0, 1.0, 50.0))));
  // Text the user is in the middle of typing is left alone; a field without focus, or one not
  // edited since it was last set, follows the setting.
  if (!width_->hasFocus() || !width_->isModified())
    width_->setText(wholeNumber(width));
  // The distance from the start of the table is the menu index: dashed gives 2.
  style_->setCurrentIndex(
      int(std::find(std::begin(styleCases), std::end(styleCases), tools.shapeLineStyle()) -
          std::begin(styleCases)));
  cap_->setCurrentIndex(tools.shapeLineCap() == ShapeLineCap::square ? 0 : 1);

  const double radius = tools.shapeCornerRadius();
  // Takes the radius to the slider's range of 0 to 200, with 0 standing in when it is not finite.
  radiusSlider_->setValue(
      int(std::lround(std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, 200.0))));
  if (!radius_->hasFocus() || !radius_->isModified())
    radius_->setText(wholeNumber(radius));
  smooth_->setChecked(tools.shapeSmoothing());
  // Smoothing needs a corner to act on. At radius 0 the box is disabled but keeps showing the
  // stored choice, which is there again once the radius rises.
  const bool rounded = radius > 0;
  smooth_->setEnabled(rounded);
  smooth_->setToolTip(rounded ? localized("Use smooth squircle corners at 60% smoothing, matching "
                                          "Figma's iOS setting")
                              : localized("Set a radius above 0 to use smooth corners."));
  // Applies to the whole row, since disabling a parent widget disables its children; the smoothing
  // box keeps its own state beneath that.
  setEnabled(!session_.busyState().showsBusy() && session_.document().has_value());
  refreshing_ = false;
}

} // namespace velmora
