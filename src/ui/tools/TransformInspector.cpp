/*
 * Builds the option bar for transforming a layer or its mask and ties its controls to the session.
 * Changes from the fields, the sampling list and the flips run through editDraft, which opens a
 * transform edit if none is open, changes a copy of its draft and hands it back. Signals of the
 * session then call refresh, which fills the controls from the open edit or, without one, from the
 * active layer. An edit that the fields opened is committed by finishFieldEdit; Apply and Cancel
 * end an edit by hand.
 */
#include "ui/tools/TransformInspector.h"

#include "model/layers/ImageLayer.h"
#include "model/layers/LayerSampling.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/chrome/HeldModifiers.h"
#include "ui/chrome/SidewaysOverflowArrows.h"
#include "ui/options/OptionBarFonts.h"
#include "ui/options/OptionRow.h"
#include "ui/tools/AlignButton.h"
#include "ui/tools/TransformValueField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace velmora {

namespace {

// Indexes into fields_, in the order of the specs in the constructor and of the values in refresh;
// all three must change together. The layout loop also needs the first four to be adjacent.
enum Field { fieldX, fieldY, fieldW, fieldH, fieldScale, fieldAngle };

// Renders the symbol once, in the parent's text colour and pixel ratio of this moment. If there is
// no image, the button shows its text instead. The parent owns the button.
QToolButton* symbolButton(const char* symbol, const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setToolTip(text);
  button->setAccessibleName(text);
  button->setIconSize(QSize(16, 16));
  const QImage image =
      bundledSymbolImage(QString::fromLatin1(symbol), 16, parent->devicePixelRatioF(),
                         parent->palette().color(QPalette::ButtonText));
  if (!image.isNull())
    button->setIcon(QIcon(QPixmap::fromImage(image)));
  else
    button->setText(text);
  return button;
}

} // namespace

TransformInspector::TransformInspector(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("transformInspector"));
  setFont(optionBarFont());
  setFixedHeight(OptionRow::rowHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(18, 0, 18, 0);
  bar->setSpacing(12);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("transformTitle"));
  QFont titleFont = font();
  titleFont.setPointSizeF(13);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  bar->addWidget(title_);

  // The lambdas below keep this reference to the session's controller, so the session has to
  // outlive the bar.
  ToolSettingsController& tools = session_.toolSettings();
  autoSelect_ = new QCheckBox(localized("Auto Select"), this);
  autoSelect_->setObjectName(QStringLiteral("transformAutoSelect"));
  autoSelect_->setToolTip(localized("Select layers by clicking the canvas. Hold Ctrl to turn it "
                                    "the other way while you click."));
  // Unlike toggled, clicked comes only from a click, so the setChecked calls in refresh do not
  // write the setting back.
  connect(autoSelect_, &QCheckBox::clicked, this, [&tools](bool shown) {
    // The box shows the setting turned over while Ctrl is held.
    const bool held = HeldModifiers::shared().flags() & Qt::ControlModifier;
    // With the setting on and Ctrl held the box is clear; a click checks it, true != true stores
    // off, and refresh then shows the box checked.
    tools.setTransformAutoSelect(shown != held);
  });
  bar->addWidget(autoSelect_);
  showControls_ = new QCheckBox(localized("Show Controls"), this);
  showControls_->setObjectName(QStringLiteral("transformShowControls"));
  showControls_->setToolTip(localized("Show the transform box and handles (Ctrl+H). When hidden, "
                                      "drag anywhere to move the layer."));
  connect(showControls_, &QCheckBox::clicked, this,
          [&tools](bool on) { tools.setShowsTransformControls(on); });
  bar->addWidget(showControls_);

  // Made without a parent, because the scroll area takes ownership in setWidget.
  auto* strip = new QWidget;
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(18, 0, 18, 0);
  stripRow->setSpacing(12);
  // The strip scrolls sideways, without scroll bars, when the bar is too
  // narrow for it; its items keep their widths.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("transformStrip"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the strip grow with the viewport when there is room; below its minimum width it scrolls.
  scroll->setWidgetResizable(true);
  scroll->setWidget(strip);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which switches the widget's background filling on.
  strip->setAutoFillBackground(false);
  scroll->setFixedHeight(OptionRow::rowHeight);
  // Arrows at a cut-off end bring Align and the controls beyond the window's edge in.
  SidewaysOverflowArrows::attach(*scroll);
  // The stretch gives the strip the width that the title, the boxes and the end buttons leave
  // over.
  bar->addWidget(scroll, 1);

  // Holds the strip's controls except Align, so refresh can switch them off with one call without
  // touching Align.
  controls_ = new QWidget(strip);
  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // Each box is as wide as the widest value its range shows (two decimals).
  struct FieldSpec {
    QString label;
    std::optional<QString> suffix;
    QString widest;
    double lower, upper;
  };
  // The lower bounds of W and H (1) and of Scale (0.1) agree with setSize and applyScale, which
  // ignore a size under 1 and a scale that is not above 0.
  const FieldSpec specs[] = {
      {QStringLiteral("X"), std::nullopt, QStringLiteral("-29999.99"), -30000, 30000},
      {QStringLiteral("Y"), std::nullopt, QStringLiteral("-29999.99"), -30000, 30000},
      {localized("W"), std::nullopt, QStringLiteral("29999.99"), 1, 30000},
      {localized("H"), std::nullopt, QStringLiteral("29999.99"), 1, 30000},
      {localized("Scale"), QStringLiteral("%"), QStringLiteral("29999.99"), 0.1, 30000},
      {QStringLiteral("°"), std::nullopt, QStringLiteral("-359.99"), -360, 360},
  };
  for (int i = 0; i < 6; ++i) {
    fields_[i] = new TransformValueField(specs[i].label, specs[i].suffix, specs[i].widest,
                                         specs[i].lower, specs[i].upper, controls_);
    fields_[i]->finish = [this] { finishFieldEdit(); };
    // The text boxes get the filter here because the loop over the children further down leaves
    // line edits out.
    fields_[i]->textBox().installEventFilter(this);
  }
  fields_[fieldX]->textBox().setObjectName(QStringLiteral("transformX"));
  fields_[fieldY]->textBox().setObjectName(QStringLiteral("transformY"));
  fields_[fieldW]->textBox().setObjectName(QStringLiteral("transformW"));
  fields_[fieldH]->textBox().setObjectName(QStringLiteral("transformH"));
  fields_[fieldScale]->textBox().setObjectName(QStringLiteral("transformScale"));
  fields_[fieldAngle]->textBox().setObjectName(QStringLiteral("transformAngle"));
  fields_[fieldScale]->setToolTip(localized("Scale width and height together, about the center"));
  fields_[fieldX]->change = [this](double v) {
    editDraft([v](LayerTransform& t) { t.origin.setX(v); });
  };
  fields_[fieldY]->change = [this](double v) {
    editDraft([v](LayerTransform& t) { t.origin.setY(v); });
  };
  fields_[fieldW]->change = [this](double v) { setSize(v, true); };
  fields_[fieldH]->change = [this](double v) { setSize(v, false); };
  fields_[fieldScale]->change = [this](double v) { applyScale(v); };
  fields_[fieldAngle]->change = [this](double v) {
    // fmod keeps the sign and drops full turns: 360 becomes 0, while −359.99 and 90 stay as they
    // are.
    editDraft([v](LayerTransform& t) { t.rotation = std::fmod(v, 360.0); });
  };
  // Scale and angle are added later, so that the lock stands right after the width and height it
  // links.
  for (int i = fieldX; i <= fieldH; ++i)
    row->addWidget(fields_[i]);

  lock_ = symbolButton("link",
                       localized("Lock aspect ratio. Hold Shift while dragging a handle to turn it "
                                 "the other way."),
                       controls_);
  lock_->setObjectName(QStringLiteral("transformAspectLock"));
  lock_->setCheckable(true);
  connect(lock_, &QToolButton::clicked, this, [&tools](bool shown) {
    const bool held = HeldModifiers::shared().flags() & Qt::ShiftModifier;
    // Turned over like Auto Select, but by Shift: with the setting off and Shift held the lock
    // shows pressed, a click releases it, and false != true stores on.
    tools.setLocksTransformRatio(shown != held);
  });
  row->addWidget(lock_);
  row->addWidget(fields_[fieldScale]);
  row->addWidget(fields_[fieldAngle]);

  sampling_ = new QComboBox(controls_);
  sampling_->setObjectName(QStringLiteral("transformSampling"));
  sampling_->setAccessibleName(localized("Sampling"));
  sampling_->setToolTip(localized("Sampling"));
  sampling_->setFixedWidth(170);
  // Each item carries its enum value as data, so the handler and refresh depend on neither the
  // order nor the wording of the list.
  for (const LayerSampling choice :
       {LayerSampling::nearest, LayerSampling::smooth, LayerSampling::high})
    sampling_->addItem(localized(layerSamplingTitle(choice).toUtf8().constData()), int(choice));
  // Only the user's choice sends activated, so setting the index in refresh starts no edit.
  connect(sampling_, &QComboBox::activated, this, [this](int index) {
    const auto choice = LayerSampling(sampling_->itemData(index).toInt());
    editDraft([choice](LayerTransform& t) { t.sampling = choice; });
  });
  row->addWidget(sampling_);
  flipX_ = symbolButton("arrow.left.and.right.righttriangle.left.righttriangle.right",
                        localized("Flip Horizontal"), controls_);
  flipX_->setObjectName(QStringLiteral("transformFlipX"));
  connect(flipX_, &QToolButton::clicked, this,
          [this] { editDraft([](LayerTransform& t) { t.flipX = !t.flipX; }); });
  row->addWidget(flipX_);
  flipY_ = symbolButton("arrow.up.and.down.righttriangle.up.righttriangle.down",
                        localized("Flip Vertical"), controls_);
  flipY_->setObjectName(QStringLiteral("transformFlipY"));
  connect(flipY_, &QToolButton::clicked, this,
          [this] { editDraft([](LayerTransform& t) { t.flipY = !t.flipY; }); });
  row->addWidget(flipY_);
  auto* divider = new QFrame(controls_);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(16);
  row->addWidget(divider);
  stripRow->addWidget(controls_);
  align_ = new AlignButton(session_, strip);
  stripRow->addWidget(align_);

  endButtons_ = new QWidget(this);
  auto* ends = new QHBoxLayout(endButtons_);
  ends->setContentsMargins(0, 0, 0, 0);
  ends->setSpacing(12);
  cancel_ = new QPushButton(localized("Cancel"), endButtons_);
  cancel_->setObjectName(QStringLiteral("cancelTransform"));
  // Keeps Return from pressing the button by default when the bar stands in a dialog.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { session_.transform().cancelTransform(); });
  ends->addWidget(cancel_);
  apply_ = new QPushButton(localized("Apply"), endButtons_);
  apply_->setObjectName(QStringLiteral("applyTransform"));
  apply_->setAccessibleName(localized("Apply"));
  apply_->setAutoDefault(false);
  connect(apply_, &QPushButton::clicked, this, [this] { session_.transform().commitTransform(); });
  ends->addWidget(apply_);
  // Hidden, the pair keeps its room so the bar does not jump.
  QSizePolicy keep = endButtons_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  endButtons_->setSizePolicy(keep);
  bar->addWidget(endButtons_);
  // Runs after the bar's children are made, since a widget added later would not be watched. The
  // fields' text boxes already have the filter.
  for (QWidget* widget : findChildren<QWidget*>())
    if (!qobject_cast<QLineEdit*>(widget))
      widget->installEventFilter(this);

  // Each of these signals leads to the same full refresh, so their order does not matter. The held
  // keys are among them because the Auto Select box and the lock change their look while Ctrl or
  // Shift is down.
  const auto follow = [this] { refresh(); };
  TransformController& transform = session_.transform();
  connect(&transform, &TransformController::transformEditChanged, this, follow);
  connect(&session_, &EditorSession::documentChanged, this, follow);
  connect(&session_, &EditorSession::guardsChanged, this, follow);
  connect(&session_.layerSelection(), &LayerSelectionController::selectedLayerIDsChanged, this,
          follow);
  connect(&session_.layerSelection(), &LayerSelectionController::isMaskSelectedChanged, this,
          follow);
  connect(&tools, &ToolSettingsController::transformAutoSelectChanged, this, follow);
  connect(&tools, &ToolSettingsController::showsTransformControlsChanged, this, follow);
  connect(&tools, &ToolSettingsController::locksTransformRatioChanged, this, follow);
  connect(&HeldModifiers::shared(), &HeldModifiers::flagsChanged, this, follow);
  refresh();
}

// The draft of an open edit comes before the layer's own box, so the fields show changes that are
// not committed yet. Without an edit or an active layer the result is a 1 × 1 transform, which
// keeps the size above zero.
LayerTransform TransformInspector::shownTransform() const {
  if (const std::optional<TransformEdit>& edit = session_.transform().transformEdit())
    return edit->draft;
  const ImageLayer* active = session_.layerSelection().activeLayer();
  if (!active) {
    LayerTransform unit;
    unit.size = {1, 1};
    return unit;
  }
  return session_.transform().transformBox(*active);
}

// The size that counts as 100 %: the controller's reference if it has one, then the active layer's
// own size, and last the shown size, against which a width of 1 or more reads as 100.
QSizeF TransformInspector::referenceSize() const {
  if (const std::optional<QSizeF> size = session_.transform().transformReferenceSize())
    return *size;
  if (const ImageLayer* active = session_.layerSelection().activeLayer())
    return active->transform.size;
  return shownTransform().size;
}

// `change` gets a copy of the draft and may alter it freely; the controller receives the finished
// result in one call. `change` runs before this returns, or not at all when no edit can be opened.
void TransformInspector::editDraft(const std::function<void(LayerTransform&)>& change) {
  TransformController& transform = session_.transform();
  if (!transform.transformEdit()) {
    transform.beginTransform(false);
    if (transform.transformEdit()) {
      TransformEdit edit = *transform.transformEdit();
      // Only an edit opened here gets this mark. One that was open already keeps its own flag, so
      // finishing a field does not commit it by surprise.
      edit.fromFields = true;
      transform.setTransformEdit(std::move(edit));
    }
  }
  // beginTransform may have opened nothing; the change is then dropped, and the draft below is
  // read only when there is one.
  if (!transform.transformEdit())
    return;
  LayerTransform draft = transform.transformEdit()->draft;
  change(draft);
  transform.setTransformDraft(draft);
}

// `width` tells which side `value` is. With the ratio locked the other side changes by the same
// factor: 200 × 100 with a new width of 300 becomes 300 × 150, and with a new height of 50 it
// becomes 100 × 50. The origin stays where it is, unlike in applyScale.
void TransformInspector::setSize(double value, bool width) {
  // Written as a negated test so that NaN, which fails every comparison, is turned away too.
  if (!(value >= 1))
    return;
  const bool locked = session_.toolSettings().locksTransformRatio();
  editDraft([value, width, locked](LayerTransform& t) {
    // Both old sides are read first, because the new size is worked out from them.
    const double w = t.size.width(), h = t.size.height();
    if (width)
      t.size = QSizeF(value, locked ? h * value / w : h);
    else
      t.size = QSizeF(locked ? w * value / h : w, value);
  });
}

// The percentage is of referenceSize, not of the current size, so entering 50 twice does not
// shrink the box twice. Both sides come from the reference, so a stretched box gets the
// reference's proportions back, whatever the ratio lock says.
void TransformInspector::applyScale(double percent) {
  if (!(percent > 0))
    return;
  const QSizeF reference = referenceSize();
  editDraft([percent, reference](LayerTransform& t) {
    const QSizeF size = reference * (percent / 100);
    // Moving the origin by half the difference keeps the centre. From 200 × 100 at (10, 10) to 100
    // × 50 it moves by (50, 25) to (60, 35), and the centre stays at (110, 60). The old size is
    // needed here, so it is replaced afterwards.
    t.origin += QPointF(t.size.width() - size.width(), t.size.height() - size.height()) / 2;
    t.size = size;
  });
}

// Commits only an edit that editDraft opened; any other stays open.
void TransformInspector::finishFieldEdit() {
  TransformController& transform = session_.transform();
  if (transform.transformEdit() && transform.transformEdit()->fromFields)
    transform.commitTransform();
}

// The request is a counter: raising it by one makes each request a new value, so two in a row
// differ.
void TransformInspector::focusCanvas() {
  ViewportController& viewport = session_.viewport();
  viewport.setCanvasFocusRequest(viewport.canvasFocusRequest() + 1);
}

bool TransformInspector::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool field = qobject_cast<QLineEdit*>(watched) != nullptr;
    // Escape counts on all watched widgets, Return and Enter only in a text box, so buttons and
    // the sampling list still get those two. Returning true keeps the key from the watched widget.
    if (key == Qt::Key_Escape || (field && (key == Qt::Key_Return || key == Qt::Key_Enter))) {
      focusCanvas();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Reads the session and the held keys anew each time, so it can be called at any moment. The
// clicks and the list's choice are not triggered by the setters used here, which keeps a refresh
// from starting an edit through them.
void TransformInspector::refresh() {
  refreshing_ = true;
  TransformController& transform = session_.transform();
  const ToolSettingsController& tools = session_.toolSettings();
  const std::optional<TransformEdit>& edit = transform.transformEdit();
  title_->setText(transform.isMaskTransform() ? localized("Transform Mask")
                                              : localized("Transform"));
  const Qt::KeyboardModifiers held = HeldModifiers::shared().flags();
  // Comparing two booleans with != turns the setting over while the key is held; the click
  // handlers turn it back in the same way before storing it.
  autoSelect_->setChecked(tools.transformAutoSelect() != bool(held & Qt::ControlModifier));
  showControls_->setChecked(tools.showsTransformControls());
  lock_->setChecked(tools.locksTransformRatio() != bool(held & Qt::ShiftModifier));

  const LayerTransform shown = shownTransform();
  // At least 1, so the division for the scale never meets zero.
  const double referenceWidth = std::max(referenceSize().width(), 1.0);
  // In the order of Field. The scale is read from the width alone: 300 shown against a reference
  // of 200 gives 150, whatever the height is.
  const double values[] = {shown.origin.x(),
                           shown.origin.y(),
                           shown.size.width(),
                           shown.size.height(),
                           shown.size.width() / referenceWidth * 100,
                           shown.rotation};
  for (int i = 0; i < 6; ++i)
    fields_[i]->setValue(values[i]);
  // Looks the item up by its enum value; without a match findData gives −1, which leaves the list
  // with nothing chosen.
  sampling_->setCurrentIndex(sampling_->findData(int(shown.sampling)));

  const bool distorting = edit && edit->corners;
  // An edit that has corners set disables the whole group. Otherwise an open edit is enough, and
  // without one the controller must be able to begin a transform.
  controls_->setEnabled(!distorting && (edit || transform.canBeginTransform()));
  align_->refresh();
  // Edits that are not persistent show no end buttons. `edit` is tested first because an empty
  // optional must not be read.
  endButtons_->setVisible(edit && edit->persistent);
  cancel_->setEnabled(edit.has_value());
  apply_->setEnabled(edit.has_value());
  refreshing_ = false;
}

} // namespace velmora
