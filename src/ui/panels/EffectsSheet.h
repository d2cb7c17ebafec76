// EffectsSheet: the dialog that tunes one layer effect of the layer whose effect editor is open.
#pragma once

#include "model/effects/LayerEffectKind.h"
#include "model/effects/LayerEffects.h"
#include "model/tools/PaletteColor.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace velmora {

class ColorPickerState;
class EditorSession;
class EffectsController;

/// Shown in the floating panel "effectsPanel" while the session's effect
/// editor is open on an effect of `kind`. It keeps no copy of the effect:
/// every control shows the edited layer's stored effect and every change
/// goes to the session's setters at once, so the canvas follows. A typed
/// value or an arrow step is one "Edit" step; a drag of a slider or a scrub
/// label is one step from press to release. OK (Return) keeps the edit,
/// Cancel (Escape) puts the effect back; both chords follow the user's
/// shortcut table. Without the effect the dialog shows its title and the
/// buttons only. Main thread only; the session must outlive every use of
/// the sheet but its destruction.
class EffectsSheet : public QWidget {
  Q_OBJECT

public:
  /// One number row: its label, the range a typed value is held to, the
  /// slider's narrower range, the unit, how the stored effect gives the
  /// value shown (opacities as percentages) and the setter it writes.
  struct Row {
    const char* label;
    double fieldLower;
    double fieldUpper;
    int sliderLower;
    int sliderUpper;
    const char* unit;
    std::optional<double> (*read)(const LayerEffects&);
    void (EffectsController::*write)(double);
  };

  EffectsSheet(EditorSession& session, LayerEffectKind kind, QWidget* parent = nullptr);
  ~EffectsSheet() override;

  LayerEffectKind kind() const { return kind_; }

  /// The number rows of the editor for `kind`, top to bottom.
  static std::vector<Row> rowsOf(LayerEffectKind kind);
  /// What a typed value or an arrow step writes: nothing for a value that is
  /// not finite, else the value held to the row's field range.
  static std::optional<double> guardedValue(double value, const Row& row);
  /// The number a field's text reads as, in the user's locale or plainly;
  /// nothing for text that is not a finite number.
  static std::optional<double> parsedNumber(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct RowWidgets {
    Row row;
    QWidget* container = nullptr;
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QLineEdit* field = nullptr;
  };

  void buildHeader(QVBoxLayout& column);
  void buildRow(QVBoxLayout& column, const Row& row);
  /// Shows the stored effect again in every control.
  void refresh();
  /// The row's value as stored now; nothing while the effect is absent.
  std::optional<double> storedValue(const RowWidgets& widgets) const;
  void write(const RowWidgets& widgets, double value);
  void commitField(RowWidgets& widgets);
  /// A field with the focus and typed text still to commit is written first.
  void commitFocusedField();
  void answer(bool keep);
  void followPicker();
  /// The open picker's colour moved: an effect it aims at takes it.
  void pickerColorMoved();
  std::optional<PaletteColor> pickerColor() const;

  EditorSession& session_;
  /// Null once the session is gone (a sheet may outlive its tab's session).
  QPointer<EditorSession> alive_;
  LayerEffectKind kind_;
  std::vector<RowWidgets> rows_;
  QWidget* positionPicker_ = nullptr;
  QAbstractButton* outside_ = nullptr;
  QAbstractButton* inside_ = nullptr;
  QAbstractButton* headerSwatch_ = nullptr;
  QWidget* colorRow_ = nullptr;
  QAbstractButton* rowSwatch_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPointer<ColorPickerState> followed_;
  QMetaObject::Connection hsbConnection_;
  /// The picker's colour as last seen: nothing while no picker is open.
  std::optional<PaletteColor> seenPickerColor_;
};

} // namespace velmora
