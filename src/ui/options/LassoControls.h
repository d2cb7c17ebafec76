// LassoControls: the option bar of the selection tools (marquee, lasso and magic wand).
#pragma once

#include "ui/options/OptionBarFrame.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class EditorSession;

/// The row shown while the marquee, the lasso or the wand is chosen. It
/// keeps no settings of its own: every control reads the session each time
/// it changes and writes one property or calls one command of it, so the
/// kind keys, held modifiers and the amount dialog show at once. Return in
/// a field, or Escape, gives the keyboard back to the canvas. Disabled
/// without a document or while the session shows busy. Main thread only.
class LassoControls : public QWidget {
  Q_OBJECT

public:
  /// The numbers the row edits.
  enum class Number { tolerance, edge, expand, contract, feather };

  explicit LassoControls(EditorSession& session, QWidget* parent = nullptr);

  /// The value stored for `x` typed into the field of `number`: clamped to
  /// its range; the feather drops its fraction and takes 2 for a value that
  /// is not finite. None when nothing is stored.
  static std::optional<int> typedValue(Number number, double x);
  /// The value stored for an arrow-key step to `x`: rounded (the feather:
  /// its fraction dropped) and clamped.
  static int steppedValue(Number number, double x);

  QLineEdit& field(Number number) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Numeric {
    Number number;
    QLineEdit* field = nullptr;
  };

  /// A field (and, with `unit`, the unit as a scrub handle) of `number`;
  /// `label`, when given, becomes its scrub handle instead.
  QWidget* addNumeric(Number number, const QString& title, QLabel* label, bool unit);
  int value(Number number) const;
  void store(Number number, int value);
  void applyField(const Numeric& numeric);
  /// Clears any outline being drawn, then stores a kind when it changed.
  void pickKind(const std::function<void()>& store);
  void refresh();
  void focusCanvas();

  EditorSession& session_;
  OptionBarFrame frame_;
  QLabel* title_;
  QWidget* items_;
  QButtonGroup* shape_;
  QButtonGroup* wandMode_;
  QButtonGroup* lassoKind_;
  QButtonGroup* mode_;
  QWidget* wandRows_;
  QComboBox* sampleSize_;
  QButtonGroup* wandSample_;
  QCheckBox* contiguous_;
  QWidget* objectRows_;
  QButtonGroup* objectSample_;
  QCheckBox* antialias_;
  QWidget* expandGroup_;
  QWidget* contractGroup_;
  QPushButton* feather_;
  QLabel* emptySelection_;
  QPushButton* deselect_;
  std::vector<Numeric> numerics_;
  bool refreshing_ = false;
};

} // namespace velmora
