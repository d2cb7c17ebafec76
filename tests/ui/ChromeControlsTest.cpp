/*
 * Exercises the chrome's input controls by feeding them real Qt events and checking the values,
 * focus states and signals that come out. Key presses go to whatever widget holds the focus, so
 * those tests first show and activate a window and then move the focus; mouse events are sent
 * straight to a widget, which needs no active window. Small helpers build those events, and
 * table-driven cases cover the arithmetic for stepping, scrubbing and rounding apart from any
 * widget. Where a watcher is shared by the whole process, the test clears its state before and
 * after, while the pen test builds its own instance.
 */
#include "support/EventLoopWait.h"
#include "ui/chrome/ArrowStepper.h"
#include "ui/chrome/HeldModifiers.h"
#include "ui/chrome/IndicatorlessScrollView.h"
#include "ui/chrome/NumericScrub.h"
#include "ui/chrome/PenInput.h"
#include "ui/chrome/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

/// Presses and releases `key` as the platform would: at the focus widget.
bool pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The target is looked up once, so press and release reach the same widget even if the press
  // moves the focus. With no focus widget nothing is sent and the result is false.
  QWidget* target = QApplication::focusWidget();
  if (!target)
    return false;
  // sendEvent delivers synchronously, so the accepted flag of this stack event is final once the
  // call returns, and it can be read after the release.
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
  return press.isAccepted();
}

// ASSERT_TRUE needs a function returning void. A failure leaves this helper alone, so the calling
// test carries on and its focus checks then fail too.
void showActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
}

// Events queued by the focus change are run before returning, so the caller sees the state after
// the change has settled.
void focus(QWidget& field) {
  field.setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
}

/// A number field: a spin box whose own stepping would go by 100, stepped
/// by its stepper by 1.
struct SteppedField {
  QDoubleSpinBox* box;
  ArrowStepping* stepping;
  // Holds the values passed to the setter, in order. A step made by the spin box itself would
  // change the box but leave no entry here.
  QList<double> handed;

  // The parent must already have a layout, since the box is added to it at the end. Both lambdas
  // capture this object, so it must not be copied or moved after it is built.
  explicit SteppedField(QWidget& parent, double step = 1) : box(new QDoubleSpinBox(&parent)) {
    box->setRange(-1000, 1000);
    // Set far from the stepper's 1 so that the two are told apart by value: from 5, one Up gives 6
    // through the stepper but 105 through the box.
    box->setSingleStep(100);
    box->setValue(5);
    stepping = new ArrowStepping(
        *box, step, [this] { return box->value(); },
        [this](double value) {
          handed.append(value);
          box->setValue(value);
        });
    parent.layout()->addWidget(box);
  }
};

} // namespace

// The expected results start from 5 with a step of 1. Shift multiplies the step by ten, so Up
// gives 5 + 10 = 15 and Down gives 5 - 10 = -5; other modifiers change nothing. An empty result
// means the key is not the stepper's and should travel on to the field.
TEST(ArrowStepperTest, SteppedValuesFromTheKeyAndShift) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<double> expected;
  } cases[] = {
      {"up", Qt::Key_Up, Qt::NoModifier, 6},
      {"shift up", Qt::Key_Up, Qt::ShiftModifier, 15},
      {"shift down goes below zero, the host clamps", Qt::Key_Down, Qt::ShiftModifier, -5},
      {"down", Qt::Key_Down, Qt::NoModifier, 4},
      {"ctrl is ignored", Qt::Key_Up, Qt::ControlModifier, 6},
      {"alt and meta are ignored", Qt::Key_Down, Qt::AltModifier | Qt::MetaModifier, 4},
      {"shift with ctrl still ten steps", Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier, 15},
      {"left passes", Qt::Key_Left, Qt::NoModifier, std::nullopt},
      {"right passes", Qt::Key_Right, Qt::ShiftModifier, std::nullopt},
      {"letters pass", Qt::Key_A, Qt::NoModifier, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArrowStepper::steppedValue(5, c.key, c.modifiers, 1), c.expected);
  }
  // The factor of ten applies to the given step, not to 1: 0.1 + 10 * 0.25 = 2.6. The comparison
  // allows for floating-point rounding.
  EXPECT_DOUBLE_EQ(*ArrowStepper::steppedValue(0.1, Qt::Key_Up, Qt::ShiftModifier, 0.25), 2.6);
}

// Covers the stepper's own life cycle without the wrapper: a repeated install, a removal with
// nothing installed, and the focus calls that install and remove it.
TEST(ArrowStepperTest, InstallsOnceAndRemovingAnIdleStepperOnlyClearsEditing) {
  ArrowStepper stepper;
  stepper.install(1);
  stepper.install(5);
  EXPECT_TRUE(stepper.isInstalled());
  stepper.remove();
  EXPECT_FALSE(stepper.isInstalled());
  // With nothing installed, remove() still has to reset this flag, otherwise a stepper that never
  // got installed would go on counting as editing.
  stepper.editing = true;
  stepper.remove();
  EXPECT_FALSE(stepper.editing);
  EXPECT_FALSE(stepper.isInstalled());
  // The first step stays in force while installed.
  QWidget window;
  new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  window.layout()->addWidget(edit);
  showActive(window);
  focus(*edit);
  double handed = 0;
  // Gaining focus installs with step 2 and a getter fixed at 10. The later install(7) must be
  // ignored, so Up hands over 12; 17 would mean that the second step had won.
  stepper.focusChanged(
      true, [] { return 10.0; }, [&](double value) { handed = value; }, 2);
  stepper.install(7);
  pressKey(Qt::Key_Up);
  EXPECT_EQ(handed, 12);
  stepper.focusChanged(
      false, [] { return 10.0; }, [&](double value) { handed = value; }, 2);
  EXPECT_FALSE(stepper.isInstalled());
}

// Two stepping fields and a plain one share a window, which shows that arrows act on the focused
// field alone and that the stepper follows the focus.
TEST(ArrowStepperTest, AFocusedFieldStepsAndTheArrowKeyIsConsumed) {
  QWidget window;
  new QVBoxLayout(&window);
  SteppedField first(window);
  SteppedField second(window);
  auto* plain = new QLineEdit(QStringLiteral("abc"), &window);
  window.layout()->addWidget(plain);
  showActive(window);

  focus(*first.box);
  EXPECT_TRUE(first.stepping->stepper().isInstalled());
  // From 5, the three presses give 6, then 16 with Shift, then 15, each starting from the value
  // the one before it left in the box.
  pressKey(Qt::Key_Up);
  pressKey(Qt::Key_Up, Qt::ShiftModifier);
  pressKey(Qt::Key_Down);
  // The spin box's own step of 100 never ran: the arrows were taken.
  EXPECT_EQ(first.handed, (QList<double>{6, 16, 15}));
  EXPECT_EQ(first.box->value(), 15);

  // A value changed elsewhere is where the next press starts.
  first.box->setValue(40);
  pressKey(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(first.box->value(), 30);

  // Moving the focus leaves only the second field's stepper installed.
  focus(*second.box);
  EXPECT_FALSE(first.stepping->stepper().isInstalled());
  EXPECT_TRUE(second.stepping->stepper().isInstalled());
  pressKey(Qt::Key_Up);
  EXPECT_EQ(first.box->value(), 30);
  EXPECT_EQ(second.handed, (QList<double>{6}));

  // Other keys reach a stepping field unchanged.
  const int handedBefore = int(second.handed.size());
  // Left and Right get no step, so the list of handed values must not grow.
  pressKey(Qt::Key_Left);
  pressKey(Qt::Key_Right);
  EXPECT_EQ(second.handed.size(), handedBefore);

  // Arrows reach a field without a stepper.
  focus(*plain);
  EXPECT_FALSE(second.stepping->stepper().isInstalled());
  // The cursor starts behind the last letter of "abc", so a Left that gets through moves it from 3
  // to 2. The Up that follows must not touch the second field, which stays at 6.
  plain->setCursorPosition(3);
  pressKey(Qt::Key_Left);
  EXPECT_EQ(plain->cursorPosition(), 2);
  pressKey(Qt::Key_Up);
  EXPECT_EQ(second.box->value(), 6);
}

TEST(ArrowStepperTest, AFieldLeavingTheScreenWhileFocusedLeavesNoFilter) {
  QWidget window;
  new QVBoxLayout(&window);
  SteppedField field(window);
  showActive(window);
  focus(*field.box);
  ASSERT_TRUE(field.stepping->stepper().isInstalled());
  // No events are processed between hiding and checking, so the stepper has to be removed and its
  // flag cleared within hide() itself.
  field.box->hide();
  EXPECT_FALSE(field.stepping->stepper().isInstalled());
  EXPECT_FALSE(field.stepping->stepper().editing);
}

// The value is start + translation * sensitivity, rounded to the nearest multiple of a positive
// step and then clamped. The order matters for the off-step bound: 1000 snaps to 1000 and clamps
// to 99, whereas clamping first would give 99 / 5 = 19.8 and snap to 100, past the limit. Snapping
// also applies without movement, so a start of 12 with step 5 becomes 10.
TEST(NumericScrubTest, ScrubbedValuesSnapFirstAndClampSecond) {
  struct Case {
    const char* name;
    double start, translation, sensitivity, lower, upper;
    std::optional<double> step;
    double expected;
  } cases[] = {
      {"step 5, +4 points: 16 / 5 = 3.2", 12, 4, 1, -100, 100, 5, 15},
      {"step 5, +0.5: 12.5 / 5 = 2.5 rounds up", 12, 0.5, 1, -100, 100, 5, 15},
      {"step 5, -0.5: 11.5 / 5 = 2.3", 12, -0.5, 1, -100, 100, 5, 10},
      {"halves away from zero below zero", 0, -12.5, 1, -100, 100, 5, -15},
      {"clamped at the floor", 50, -200, 0.5, 1, 100, std::nullopt, 1},
      {"back to -98 still the floor", 50, -98, 0.5, 1, 100, std::nullopt, 1},
      {"-96 comes back in at 2", 50, -96, 0.5, 1, 100, std::nullopt, 2},
      {"fractional without a step", 50, 3, 0.5, 1, 100, std::nullopt, 51.5},
      {"a step of 0 leaves it continuous", 10, 0.3, 1, 0, 100, 0, 10.3},
      {"a negative step leaves it continuous", 10, 0.3, 1, 0, 100, -2, 10.3},
      {"an off-step bound is reached", 0, 1000, 1, 0, 99, 5, 99},
      {"the press point restores the start", 12, 0, 1, 0, 100, 5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(NumericScrub::scrubbedValue(c.start, c.translation,
                                                 {c.sensitivity, c.lower, c.upper, c.step}),
                     c.expected);
  }
}

namespace {

// The buttons argument is what is still held after the event, so releases pass NoButton. Sending
// directly to the target skips hit testing, which lets a widget that was never shown be dragged.
void sendChromeMouse(QWidget& target, QEvent::Type type, QPointF local,
                     Qt::MouseButtons buttons = Qt::LeftButton) {
  // The widget sits at (100, 100) of the screen.
  QMouseEvent event(type, local, local + QPointF(100, 100), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

} // namespace

// Follows a click and then a full drag on one label, recording the writes and the start and end
// callbacks.
TEST(NumericScrubTest, ADragWritesFromItsStartAndBracketsItself) {
  QPushButton label(QStringLiteral("Opacity"));
  label.resize(80, 20);
  double value = 50;
  QList<double> written;
  NumericScrub scrub(
      label, [&] { return value; },
      [&](double next) {
        written.append(next);
        value = next;
      },
      {0.5, 1, 100, std::nullopt});
  QStringList calls;
  // Noting the number of writes so far proves the order: "start 0" means onStart ran before the
  // first value was written.
  scrub.onStart = [&] { calls.append(QStringLiteral("start %1").arg(written.size())); };
  scrub.onEnd = [&] { calls.append(QStringLiteral("end")); };
  int clicks = 0;
  QObject::connect(&label, &QPushButton::clicked, [&] { ++clicks; });
  EXPECT_EQ(label.cursor().shape(), Qt::SizeHorCursor);

  // A press that moves less than a point is a click. (The application
  // hands on screen positions in whole points.)
  sendChromeMouse(label, QEvent::MouseButtonPress, {10, 10});
  sendChromeMouse(label, QEvent::MouseMove, {10.4, 10.3});
  sendChromeMouse(label, QEvent::MouseButtonRelease, {10.4, 10.3}, Qt::NoButton);
  EXPECT_TRUE(written.isEmpty());
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(clicks, 1) << "the label's own click still happens";

  // Vertical movement is ignored; the value never drifts.
  sendChromeMouse(label, QEvent::MouseButtonPress, {10, 10});
  // Each move is measured from the press at x = 10 and from the starting 50, at 0.5 per point: +4
  // gives 52, -200 gives -50 and clamps to 1, -96 gives 2, and 0 gives 50 again. Adding to the
  // last written value would not return to 50.
  sendChromeMouse(label, QEvent::MouseMove, {14, 30});
  sendChromeMouse(label, QEvent::MouseMove, {-190, 10});
  sendChromeMouse(label, QEvent::MouseMove, {-86, 10});
  sendChromeMouse(label, QEvent::MouseMove, {10, 10});
  EXPECT_TRUE(scrub.isDragging());
  sendChromeMouse(label, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
  EXPECT_FALSE(scrub.isDragging());
  EXPECT_EQ(written, (QList<double>{52, 1, 2, 50}));
  EXPECT_EQ(calls, (QStringList{QStringLiteral("start 0"), QStringLiteral("end")}));
}

// Converting an out-of-range double or NaN to int is undefined in C++, so these inputs need
// defined results: large values stop at the limits of int and NaN becomes 0.
TEST(NumericScrubTest, IntegersAsDoublesRoundHalvesAwayFromZero) {
  struct Case {
    double value;
    int expected;
  } cases[] = {{2.5, 3},
               {-2.5, -3},
               {2.4, 2},
               {7, 7},
               {1e20, std::numeric_limits<int>::max()},
               {-1e20, std::numeric_limits<int>::min()},
               {std::nan(""), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(roundedToInt(c.value), c.expected);
  }
}

TEST(HeldModifiersTest, ReportsTheHeldKeysAndNoneWhileTyping) {
  QWidget window;
  new QVBoxLayout(&window);
  auto* button = new QPushButton(QStringLiteral("Go"), &window);
  auto* edit = new QLineEdit(&window);
  window.layout()->addWidget(button);
  window.layout()->addWidget(edit);
  showActive(window);
  HeldModifiers& held = HeldModifiers::shared();
  // The shared object may still hold keys from an earlier test, so it is emptied before
  // notifications are counted.
  held.update({});
  int notified = 0;
  // The window serves as the connection's context, so the connection ends with it and the shared
  // object does not go on calling a lambda that refers to a local of this test.
  QObject::connect(&held, &HeldModifiers::flagsChanged, &window, [&] { ++notified; });
  focus(*button);

  // The event for Shift going down does not list Shift among its modifiers, so the held set has to
  // be made from the modifiers plus the key itself. Control below arrives the same way, with Shift
  // already listed.
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(button, &shift);
  EXPECT_EQ(held.flags(), Qt::ShiftModifier);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
  QApplication::sendEvent(button, &ctrl);
  EXPECT_EQ(held.flags(), Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(notified, 2);
  // A repeated report of the same keys notifies nobody.
  QApplication::sendEvent(button, &ctrl);
  EXPECT_EQ(notified, 2);
  // Releasing a key drops it even when the event still reports it.
  QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
  QApplication::sendEvent(button, &shiftUp);
  EXPECT_EQ(held.flags(), Qt::ControlModifier);
  // Only the four keys count.
  QKeyEvent keypad(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier | Qt::AltModifier);
  QApplication::sendEvent(button, &keypad);
  EXPECT_EQ(held.flags(), Qt::AltModifier);
  // A click reports the keys held with it.
  sendChromeMouse(*button, QEvent::MouseButtonPress, {2, 2});
  sendChromeMouse(*button, QEvent::MouseButtonRelease, {2, 2}, Qt::NoButton);
  EXPECT_EQ(held.flags(), Qt::KeyboardModifiers());

  // While typing, Alt held reports nothing.
  focus(*edit);
  // The same kind of press gave a flag on the button; here the focused line edit makes the result
  // empty.
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(edit, &alt);
  EXPECT_EQ(held.flags(), Qt::KeyboardModifiers());
  // After the focus leaves the field, the next event brings them back.
  focus(*button);
  QKeyEvent metaAndAlt(QEvent::KeyPress, Qt::Key_Meta, Qt::AltModifier);
  QApplication::sendEvent(button, &metaAndAlt);
  EXPECT_EQ(held.flags(), Qt::AltModifier | Qt::MetaModifier);

  // Events pass on unchanged: the button still gets its click.
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  sendChromeMouse(*button, QEvent::MouseButtonPress, {2, 2});
  sendChromeMouse(*button, QEvent::MouseButtonRelease, {2, 2}, Qt::NoButton);
  EXPECT_EQ(clicks, 1);
  // Leaves the shared object empty for whichever test runs next.
  held.update({});
}

TEST(PenInputTest, AMouseLeavesItUnseenAndThePenTurnsItOnForGood) {
  // A watcher of its own: the shared one stays on for good once any test
  // has shown it a pen.
  PenInput pen;
  ASSERT_FALSE(pen.seen());
  QPushButton button(QStringLiteral("Paint"));
  button.resize(60, 20);
  sendChromeMouse(button, QEvent::MouseButtonPress, {2, 2});
  sendChromeMouse(button, QEvent::MouseMove, {8, 2});
  sendChromeMouse(button, QEvent::MouseButtonRelease, {8, 2}, Qt::NoButton);
  EXPECT_FALSE(pen.seen());
  // Mouse events neither mark a pen as seen nor end the watch, so a pen that turns up later is
  // still noticed.
  EXPECT_TRUE(pen.isWatching());

  int notified = 0;
  QObject::connect(&pen, &PenInput::seenChanged, &button, [&] { ++notified; });
  // A bare QEvent carries no tablet data, so the pen must be recognised by event type alone. It is
  // sent to the application object, where Qt delivers proximity events.
  QEvent proximity(QEvent::TabletEnterProximity);
  EXPECT_TRUE(PenInput::isPenEvent(proximity));
  QApplication::sendEvent(qApp, &proximity);
  EXPECT_TRUE(pen.seen());
  EXPECT_FALSE(pen.isWatching());
  // The first sighting already ended the watch and notified once; marking it again must not emit a
  // second time.
  pen.markSeen();
  EXPECT_EQ(notified, 1);
}

TEST(IndicatorlessScrollViewTest, ContentTakesTheWidthAndBouncesOnlyWhenTaller) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  // Without margins and spacing the content is exactly as tall as its block, so the heights below
  // can be compared directly with the view's 100.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* block = new QWidget(content);
  block->setFixedHeight(100);
  column->addWidget(block);
  IndicatorlessScrollView view(content);
  view.resize(150, 100);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(content->width(), view.viewport()->width());
  EXPECT_EQ(content->height(), 100);
  EXPECT_FALSE(view.bouncesVertically()) << "exactly as tall";
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
  EXPECT_EQ(view.frameShape(), QFrame::NoFrame);

  // Layout changes arrive as posted events, so each new height or size is followed by
  // processEvents before anything is measured. One point over the visible 100 still does not
  // bounce, while 160 does.
  block->setFixedHeight(101);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.bouncesVertically()) << "one point taller";
  block->setFixedHeight(160);
  QCoreApplication::processEvents();
  EXPECT_EQ(content->height(), 160);
  EXPECT_TRUE(view.bouncesVertically());
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());

  // With no frame and no visible scroll bar the content gets the full 220, and 160 now fits within
  // 300, so the bounce must switch off again.
  view.resize(220, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(content->width(), 220);
  EXPECT_FALSE(view.bouncesVertically()) << "shrinks back below the visible height";
}

TEST(SegmentedPickerTest, TheChosenSegmentIsFilledWithTheHighlightAndClicksChooseOne) {
  QWidget window;
  auto* picker = new SegmentedPicker({QStringLiteral("Paint"), QStringLiteral("Erase")}, &window);
  window.resize(240, 60);
  showActive(window);
  QButtonGroup& group = picker->group();
  // Stops the test here if a segment is missing, since button(0) and button(1) are dereferenced
  // below. The ids follow the order of the labels.
  ASSERT_EQ(group.buttons().size(), 2);
  QAbstractButton* paint = group.button(0);
  QAbstractButton* erase = group.button(1);
  EXPECT_EQ(paint->text(), QStringLiteral("Paint"));
  const QColor highlight = picker->palette().color(QPalette::Highlight);
  // A point inside the segment's margin, clear of the text.
  const auto fill = [](QAbstractButton* button) {
    // grab() renders the button into an image, so the test reads the colour actually painted, not
    // a style setting.
    return button->grab().toImage().pixelColor(3, button->height() / 2);
  };

  paint->setChecked(true);
  EXPECT_EQ(fill(paint).rgb(), highlight.rgb());
  EXPECT_NE(fill(erase).rgb(), highlight.rgb());

  QList<int> chosen;
  QObject::connect(&group, &QButtonGroup::idClicked, [&](int id) { chosen.append(id); });
  // A real click goes through the button, so the group reports id 1 once and, being exclusive,
  // unchecks the first segment. The highlight must move along with the choice.
  QTest::mouseClick(erase, Qt::LeftButton);
  EXPECT_EQ(chosen, QList<int>{1});
  EXPECT_FALSE(paint->isChecked());
  EXPECT_EQ(fill(erase).rgb(), highlight.rgb());
  EXPECT_NE(fill(paint).rgb(), highlight.rgb());
}
