/*
 * Builds the option row shared by the marquee, lasso and magic tools, and shows the parts that fit
 * the current tool and mode. Controls write to the session's tool settings, and change signals run
 * refresh(), which reads the row's state back with refreshing_ set so that its own updates are not
 * taken for edits. Numbers share one path: rangeOf() gives the limits, typedValue() or
 * steppedValue() makes an integer of the input, and store() and value() reach the setting. The
 * Expand, Contract and Feather buttons apply their stored amounts to the selection.
 */
#include "ui/options/LassoControls.h"

#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/FittedFieldWidth.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/options/BrushControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Both ends are included.
struct Range {
  int lower;
  int upper;
};

// The single source of the limits for typing, stepping, scrubbing and the field width. A Number
// without a case here would get feather's range, so a new one needs its own case in this and the
// other switches.
Range rangeOf(LassoControls::Number number) {
  using N = LassoControls::Number;
  switch (number) {
  case N::tolerance:
    return {0, 255};
  case N::edge:
    return {-10, 10};
  case N::expand:
  case N::contract:
    return {1, 500};
  case N::feather:
    break;
  }
  return {1, 250};
}

// Stem of the widgets' object names: "expand" becomes "expandField", "expandGroup" and
// "expandButton". Changing a stem breaks lookups by name.
const char* objectNameOf(LassoControls::Number number) {
  using N = LassoControls::Number;
  switch (number) {
  case N::tolerance:
    return "tolerance";
  case N::edge:
    return "edge";
  case N::expand:
    return "expand";
  case N::contract:
    return "contract";
  case N::feather:
    break;
  }
  return "feather";
}

/// A non-empty selection that the commands may change now.
bool canEditSelection(const EditorSession& session) {
  return session.selection().canRefineSelection();
}

} // namespace

// Feather drops the fraction while the others round half away from zero: 7.9 gives 7 for feather
// but 8 for expand, and -2.5 gives -3 for edge. For input that is not finite, feather falls back
// to 2 and the others return none, which leaves their setting unchanged.
std::optional<int> LassoControls::typedValue(Number number, double x) {
  const Range range = rangeOf(number);
  if (number == Number::feather) {
    if (!std::isfinite(x))
      return 2;
    // Limiting before the conversion keeps a huge entry such as 1e12 within what an int can hold;
    // it becomes 250.
    return int(std::trunc(std::clamp(x, double(range.lower), double(range.upper))));
  }
  if (!std::isfinite(x))
    return std::nullopt;
  return int(std::lround(std::clamp(x, double(range.lower), double(range.upper))));
}

// Follows the rounding of typedValue() but has no answer for a value that is not finite, so x must
// be finite.
int LassoControls::steppedValue(Number number, double x) {
  const Range range = rangeOf(number);
  const double clamped = std::clamp(x, double(range.lower), double(range.upper));
  return int(number == Number::feather ? std::trunc(clamped) : std::round(clamped));
}

// title_ and items_ are taken from frame_, so frame_ has to be initialised before them; C++ does
// this in order of declaration, not in the order written here. The closing refresh() uses the
// controls built below, so it has to stay last.
LassoControls::LassoControls(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), frame_(*this, QStringLiteral("lasso")),
      title_(&frame_.title()), items_(&frame_.items()) {
  setObjectName(QStringLiteral("lassoControls"));

  ToolSettingsController& tools = session_.toolSettings();
  shape_ = frame_.addSegments("marqueeShape", {localized("Rectangle"), localized("Ellipse")},
                              localized("Press M to switch between Rectangle and Ellipse"),
                              refreshing_, [this, &tools](int i) {
                                // Goes through pickKind(), as the wand and lasso segments do, so
                                // that an outline begun with the former kind is dropped first.
                                pickKind([&tools, i] {
                                  tools.setMarqueeKind(i == 1 ? LassoKind::ellipse
                                                              : LassoKind::rectangle);
                                });
                              });
  wandMode_ = frame_.addSegments(
      "wandMode", {localized("Wand"), localized("Object")},
      localized("Press Tab to switch between Wand and Object"), refreshing_, [this, &tools](int i) {
        pickKind([&tools, i] { tools.setWandMode(i == 1 ? WandMode::object : WandMode::wand); });
      });
  lassoKind_ = frame_.addSegments("lassoKind", {localized("Freehand"), localized("Polygonal")},
                                  localized("Press L to switch between Freehand and Polygonal"),
                                  refreshing_, [this, &tools](int i) {
                                    pickKind([&tools, i] {
                                      tools.setLassoKind(i == 1 ? LassoKind::polygonal
                                                                : LassoKind::freehand);
                                    });
                                  });
  // The button index is cast straight to SelectionMode, and refresh() casts back, so the labels
  // must keep the order of the enum. This choice does not go through pickKind() and so does not
  // itself drop the outline.
  mode_ = frame_.addSegments(
      "selectionMode", {localized("New"), localized("Add"), localized("Subtract")},
      localized("Hold Shift to add or Alt to subtract for one outline"), refreshing_,
      [&tools](int i) { tools.setSelectionModeChoice(SelectionMode(i)); });

  // The magic wand's rows.
  wandRows_ = new QWidget(items_);
  wandRows_->setObjectName(QStringLiteral("wandRows"));
  auto* wand = new QHBoxLayout(wandRows_);
  wand->setContentsMargins(0, 0, 0, 0);
  wand->setSpacing(12);
  {
    auto* tolerance = new QWidget(wandRows_);
    tolerance->setToolTip(localized(
        "How far each color channel (0–255) can differ from the clicked color and still be "
        "selected"));
    auto* group = new QHBoxLayout(tolerance);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(6);
    auto* label = new QLabel(localized("Tolerance"), tolerance);
    group->addWidget(label);
    // The visible label serves as the scrub handle here, as tolerance has no unit to drag on.
    group->addWidget(addNumeric(Number::tolerance, localized("Tolerance"), label, false));
    wand->addWidget(tolerance);
  }
  sampleSize_ = new QComboBox(wandRows_);
  sampleSize_->setObjectName(QStringLiteral("sampleSize"));
  sampleSize_->setAccessibleName(localized("Sample Size"));
  sampleSize_->addItems(
      {localized("Point Sample"), localized("3 by 3 Average"), localized("5 by 5 Average")});
  sampleSize_->setToolTip(
      localized("Match the clicked pixel, or the average of the pixels around it"));
  // The index is cast to SampleSize, so the items must keep the order of that enum. No refreshing_
  // test is needed, because activated does not fire for setCurrentIndex().
  connect(sampleSize_, &QComboBox::activated, this, [this, &tools](int i) {
    WandSettings settings = tools.wandSettings();
    settings.sampleSize = WandSettings::SampleSize(i);
    tools.setWandSettings(settings);
  });
  wand->addWidget(sampleSize_);
  wandSample_ = frame_.addSegments(
      "wandSample", {localized("This Layer"), localized("All Layers")},
      localized("Read colors from the active layer only, or from every visible layer as shown"),
      refreshing_, [&tools](int i) {
        WandSettings settings = tools.wandSettings();
        settings.sampleAllLayers = i == 1;
        tools.setWandSettings(settings);
      });
  // addSegments() puts its box into the frame's main row. The box, found as the parent of its
  // buttons, is moved into wandRows_ so that it hides and shows with the other wand settings.
  QWidget* wandSampleBox = wandSample_->buttons().first()->parentWidget();
  frame_.row().removeWidget(wandSampleBox);
  wandSampleBox->setParent(wandRows_);
  wand->addWidget(wandSampleBox);
  contiguous_ = new QCheckBox(localized("Contiguous"), wandRows_);
  contiguous_->setObjectName(QStringLiteral("contiguous"));
  contiguous_->setToolTip(localized(
      "Select only similar pixels connected to the one you click; off selects them everywhere"));
  // toggled also fires for setChecked(), so without the guard refresh() would write the settings
  // back while reading them.
  connect(contiguous_, &QCheckBox::toggled, this, [this, &tools](bool on) {
    if (refreshing_)
      return;
    WandSettings settings = tools.wandSettings();
    settings.contiguous = on;
    tools.setWandSettings(settings);
  });
  wand->addWidget(contiguous_);
  frame_.add(wandRows_);

  // Object selection's rows.
  objectRows_ = new QWidget(items_);
  objectRows_->setObjectName(QStringLiteral("objectRows"));
  auto* object = new QHBoxLayout(objectRows_);
  object->setContentsMargins(0, 0, 0, 0);
  object->setSpacing(12);
  // Separate buttons from the wand's pair, because object selection stores its own choice of
  // layers.
  objectSample_ = frame_.addSegments(
      "objectSample", {localized("This Layer"), localized("All Layers")},
      localized("Analyze the active layer only, or every visible layer as shown"), refreshing_,
      [&tools](int i) {
        ObjectSelectionSettings settings = tools.objectSelectionSettings();
        settings.sampleAllLayers = i == 1;
        tools.setObjectSelectionSettings(settings);
      });
  // Moved out of the main row for the same reason as the wand's box: it has to follow the
  // visibility of objectRows_.
  QWidget* objectSampleBox = objectSample_->buttons().first()->parentWidget();
  frame_.row().removeWidget(objectSampleBox);
  objectSampleBox->setParent(objectRows_);
  object->addWidget(objectSampleBox);
  {
    auto* edge = new QWidget(objectRows_);
    edge->setToolTip(localized(
        "Positive values tighten the detected mask inward; negative values expand it outward"));
    auto* group = new QHBoxLayout(edge);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(6);
    auto* label = new QLabel(localized("Edge"), edge);
    group->addWidget(label);
    group->addWidget(addNumeric(Number::edge, localized("Edge"), label, true));
    object->addWidget(edge);
  }
  frame_.add(objectRows_);

  // Kept outside the wand and object rows because it serves the other tools too; refresh() decides
  // its visibility separately.
  antialias_ = new QCheckBox(localized("Anti-alias"), items_);
  antialias_->setObjectName(QStringLiteral("antialias"));
  connect(antialias_, &QCheckBox::toggled, this, [this, &tools](bool on) {
    if (!refreshing_)
      tools.setSelectionAntialiased(on);
  });
  frame_.add(antialias_);
  auto* divider = new QFrame(items_);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(18);
  frame_.add(divider);

  // Expand, Contract and Feather: a command button and its amount.
  SelectionController& selection = session_.selection();
  // Builds one command with its amount. No label is passed to addNumeric(), so the "px" text
  // becomes the scrub handle.
  const auto amountGroup = [&](Number number, const QString& title, const QString& help,
                               std::function<void()> run) {
    auto* group = new QWidget(items_);
    group->setObjectName(QString::fromLatin1(objectNameOf(number)) + QStringLiteral("Group"));
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* button = new QPushButton(title, group);
    button->setObjectName(QString::fromLatin1(objectNameOf(number)) + QStringLiteral("Button"));
    connect(button, &QPushButton::clicked, this, std::move(run));
    layout->addWidget(button);
    layout->addWidget(addNumeric(number, title, nullptr, true));
    frame_.add(group);
    // For feather only the button is remembered and later disabled, so its amount can be edited
    // without a selection. Expand and Contract are disabled as whole groups, field included.
    if (number == Number::feather) {
      button->setToolTip(help);
      feather_ = button;
    } else {
      group->setToolTip(help);
    }
    return group;
  };
  // The amount is read when the button is clicked, not when the row is built, so the command uses
  // the value stored at that moment.
  expandGroup_ = amountGroup(Number::expand, localized("Expand"),
                             localized("Expand the selection by this many pixels"), [this] {
                               session_.selection().resizeSelection(
                                   localized("Expand Selection"),
                                   session_.toolSettings().selectionExpandAmount());
                             });
  contractGroup_ = amountGroup(Number::contract, localized("Contract"),
                               localized("Contract the selection by this many pixels"), [this] {
                                 // The sign carries the direction: a stored contract amount of 12
                                 // is passed as -12, while Expand passes its amount as it is.
                                 session_.selection().resizeSelection(
                                     localized("Contract Selection"),
                                     -session_.toolSettings().selectionContractAmount());
                               });
  amountGroup(Number::feather, localized("Feather"),
              localized("Fade the edge of the selection by this many pixels"), [this] {
                session_.selection().featherSelection(
                    session_.toolSettings().selectionFeatherAmount());
              });
  frame_.row().addStretch(0);

  frame_.trailing().addStretch(0);
  emptySelection_ = new QLabel(localized("Empty selection"), this);
  emptySelection_->setObjectName(QStringLiteral("emptySelection"));
  emptySelection_->setForegroundRole(QPalette::PlaceholderText);
  frame_.trailing().addWidget(emptySelection_);
  deselect_ = new QPushButton(localized("Deselect"), this);
  deselect_->setObjectName(QStringLiteral("deselect"));
  connect(deselect_, &QPushButton::clicked, this, [&selection] { selection.deselect(); });
  frame_.trailing().addWidget(deselect_);

  // A generic lambda because the senders have different types. refresh() takes no arguments, so it
  // can follow signals with or without parameters.
  const auto follow = [this](auto* sender, auto signal) {
    connect(sender, signal, this, &LassoControls::refresh);
  };
  // The braced list needs all its signals to have one pointer type. A signal of another class or
  // with other parameters needs its own follow() call, like those below the loop.
  for (const auto signal :
       {&ToolSettingsController::toolChanged, &ToolSettingsController::marqueeKindChanged,
        &ToolSettingsController::lassoKindChanged, &ToolSettingsController::wandModeChanged,
        &ToolSettingsController::selectionModeChoiceChanged,
        &ToolSettingsController::heldSelectionModeChanged,
        &ToolSettingsController::selectionAntialiasedChanged,
        &ToolSettingsController::wandSettingsChanged,
        &ToolSettingsController::objectSelectionSettingsChanged,
        &ToolSettingsController::selectionExpandAmountChanged,
        &ToolSettingsController::selectionContractAmountChanged,
        &ToolSettingsController::selectionFeatherAmountChanged})
    follow(&tools, signal);
  follow(&session_, &EditorSession::documentChanged);
  follow(&session_, &EditorSession::guardsChanged);
  follow(&session_.busyState(), &BusyStateController::showsBusyChanged);
  follow(&session_.selectionEdits(), &SelectionEditController::lassoDraftChanged);
  follow(&session_.transform(), &TransformController::transformEditChanged);
  refresh();
}

// Creates the field, its scrub and its stepper, and registers the field in numerics_; the caller
// places the returned box in a layout. Either a label or the unit must be given, since one of them
// becomes the scrub handle and the handle is dereferenced.
QWidget* LassoControls::addNumeric(Number number, const QString& title, QLabel* label, bool unit) {
  auto* box = new QWidget(items_);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* field = new QLineEdit(box);
  field->setObjectName(QString::fromLatin1(objectNameOf(number)) + QStringLiteral("Field"));
  field->setAccessibleName(title);
  field->installEventFilter(this);
  layout->addWidget(field);
  // An explicit label wins; the unit is the handle only when there is none, so Edge is dragged by
  // its label and Expand by "px".
  QLabel* handle = label;
  if (unit) {
    auto* px = new QLabel(QStringLiteral("px"), box);
    layout->addWidget(px);
    if (!handle)
      handle = px;
  }
  const Range range = rangeOf(number);
  // As wide as the longer end of the range shows, and no narrower than 43.
  const QString lower = QLocale().toString(range.lower);
  const QString upper = QLocale().toString(range.upper);
  // The minus sign counts: edge is measured by "-10" rather than "10". When both ends are equally
  // long, the upper one is used.
  field->setFixedWidth(
      std::max(31 + 12, fittedFieldWidth(*field, lower.size() > upper.size() ? lower : upper)));
  // store() does not clamp, so the scrub is given the same limits as typing. Its values are
  // rounded even for feather, where typing drops the fraction.
  new NumericScrub(
      *handle, [this, number] { return double(value(number)); },
      [this, number](double x) { store(number, int(std::round(x))); },
      NumericScrub::Settings{1, double(range.lower), double(range.upper), std::nullopt});
  new ArrowStepping(
      *field, 1, [this, number] { return double(value(number)); },
      [this, number](double x) { store(number, steppedValue(number, x)); });
  numerics_.push_back({number, field});
  // The connection below keeps this copy, because a reference into numerics_ could become invalid
  // when a later field is added.
  const Numeric numeric = numerics_.back();
  connect(field, &QLineEdit::editingFinished, this, [this, numeric] { applyField(numeric); });
  return box;
}

// An unregistered number yields the first field, so numerics_ must not be empty. The constructor
// registers all the numbers, tolerance first.
QLineEdit& LassoControls::field(Number number) const {
  for (const Numeric& numeric : numerics_)
    if (numeric.number == number)
      return *numeric.field;
  return *numerics_.front().field;
}

// Reads the session each time and caches nothing, so the scrub, the stepper and the field text
// start from the same stored value.
int LassoControls::value(Number number) const {
  const ToolSettingsController& tools = session_.toolSettings();
  switch (number) {
  case Number::tolerance:
    return tools.wandSettings().tolerance;
  case Number::edge:
    return tools.objectSelectionSettings().edgeOffset;
  case Number::expand:
    return tools.selectionExpandAmount();
  case Number::contract:
    return tools.selectionContractAmount();
  case Number::feather:
    break;
  }
  return tools.selectionFeatherAmount();
}

// Writes the integer as given; callers must have brought it into range already.
void LassoControls::store(Number number, int stored) {
  ToolSettingsController& tools = session_.toolSettings();
  switch (number) {
  case Number::tolerance: {
    // Tolerance is one member of a larger set, so the set is copied and stored whole to keep the
    // other wand settings.
    WandSettings settings = tools.wandSettings();
    settings.tolerance = stored;
    tools.setWandSettings(settings);
    return;
  }
  case Number::edge: {
    ObjectSelectionSettings settings = tools.objectSelectionSettings();
    settings.edgeOffset = stored;
    tools.setObjectSelectionSettings(settings);
    return;
  }
  case Number::expand:
    tools.setSelectionExpandAmount(stored);
    return;
  case Number::contract:
    tools.setSelectionContractAmount(stored);
    return;
  case Number::feather:
    tools.setSelectionFeatherAmount(stored);
    return;
  }
}

// Stores only if the text parses and typedValue() accepts it, then rewrites the field from the
// session in any case. For expand, "12.6" becomes 13, "900" becomes 500, and "abc" goes back to
// the old amount.
void LassoControls::applyField(const Numeric& numeric) {
  if (const std::optional<double> typed = BrushControls::parsedField(numeric.field->text()))
    if (const std::optional<int> stored = typedValue(numeric.number, *typed))
      store(numeric.number, *stored);
  numeric.field->setText(QLocale().toString(value(numeric.number)));
}

// The order matters: the draft is cleared before the setter runs, so the new kind does not start
// with an outline drawn as the old one.
void LassoControls::pickKind(const std::function<void()>& store) {
  // A choice, even of the kind already shown, drops the outline being drawn.
  session_.selectionEdits().setLassoDraft(std::nullopt);
  store();
}

// Looks the canvas up at each call, anywhere below the window. If there is none, the focus stays
// where it is.
void LassoControls::focusCanvas() {
  if (CanvasView* canvas = window()->findChild<CanvasView*>())
    canvas->setFocus(Qt::OtherFocusReason);
}

// Installed on the number fields only. Return and Enter apply the text before the focus moves,
// Escape goes straight to the canvas, and none of these keys reaches the field itself.
bool LassoControls::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      for (const Numeric& numeric : numerics_)
        if (numeric.field == watched && key != Qt::Key_Escape)
          applyField(numeric);
      focusCanvas();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Sets the state of hidden controls too, so that they are already right when a change of tool
// shows them.
void LassoControls::refresh() {
  refreshing_ = true;
  const ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();
  const bool wand = tool == NavigationTool::wand;
  // The stored wand mode counts only while the wand tool is chosen. With the lasso active, neither
  // the wand rows nor the object rows show, whatever the mode.
  const bool objects = wand && tools.wandMode() == WandMode::object;
  title_->setText(tool == NavigationTool::marquee ? localized("Marquee")
                  : tool == NavigationTool::lasso ? localized("Lasso")
                                                  : localized("Magic"));
  // Visibility is set on the box around the buttons, so the segment disappears as a whole.
  shape_->buttons().first()->parentWidget()->setVisible(tool == NavigationTool::marquee);
  shape_->button(tools.marqueeKind() == LassoKind::ellipse ? 1 : 0)->setChecked(true);
  wandMode_->buttons().first()->parentWidget()->setVisible(wand);
  wandMode_->button(objects ? 1 : 0)->setChecked(true);
  lassoKind_->buttons().first()->parentWidget()->setVisible(tool == NavigationTool::lasso);
  lassoKind_->button(tools.lassoKind() == LassoKind::polygonal ? 1 : 0)->setChecked(true);
  // Shows the mode in effect rather than the stored choice, which is why heldSelectionModeChanged
  // is followed as well.
  mode_->button(int(session_.selection().effectiveSelectionMode()))->setChecked(true);
  wandRows_->setVisible(wand && !objects);
  const WandSettings& wandSettings = tools.wandSettings();
  sampleSize_->setCurrentIndex(int(wandSettings.sampleSize));
  wandSample_->button(wandSettings.sampleAllLayers ? 1 : 0)->setChecked(true);
  contiguous_->setChecked(wandSettings.contiguous);
  objectRows_->setVisible(objects);
  objectSample_->button(tools.objectSelectionSettings().sampleAllLayers ? 1 : 0)->setChecked(true);
  // Hidden in just one case, the marquee tool with a kind other than ellipse; the lasso and both
  // wand modes show it.
  antialias_->setVisible(tool != NavigationTool::marquee ||
                         tools.marqueeKind() == LassoKind::ellipse);
  antialias_->setChecked(tools.selectionAntialiased());
  antialias_->setToolTip(
      objects ? localized("Smooth the detected object outline; turn off for the raw pixel mask")
              : localized("Smooth selection edges; turn off for hard pixel edges"));
  // A focused field keeps its text, so a refresh cannot overwrite a number while it is being
  // typed; applyField() brings it up to date afterwards.
  for (const Numeric& numeric : numerics_)
    if (!numeric.field->hasFocus())
      numeric.field->setText(QLocale().toString(value(numeric.number)));

  const bool editable = canEditSelection(session_);
  expandGroup_->setEnabled(editable);
  contractGroup_->setEnabled(editable);
  feather_->setEnabled(editable);
  const std::optional<CanvasDocument>& document = session_.document();
  // Also guards the line below, which reaches into the document and its selection only when this
  // is true.
  const bool hasSelection = document && document->selection;
  // A selection can exist and still enclose nothing: its path has no elements, or its bounds have
  // no width or no height, as with a straight line. Such a selection shows the hint and can still
  // be deselected.
  emptySelection_->setVisible(hasSelection && (document->selection->path.isEmpty() ||
                                               document->selection->path.boundingRect().isEmpty()));
  deselect_->setVisible(hasSelection);
  // Stays visible but disabled while a transform is pending or the session cannot begin an edit.
  deselect_->setEnabled(!session_.transform().transformEdit() && session_.canBeginEdit());
  // Disabling the row keeps each child's own enabled flag, so the settings made above for the
  // groups and buttons apply again once the row is enabled.
  setEnabled(document && !session_.busyState().showsBusy());
  // Has to be reached on every path, because the guarded controls ignore the user while the flag
  // is set.
  refreshing_ = false;
}

} // namespace velmora
