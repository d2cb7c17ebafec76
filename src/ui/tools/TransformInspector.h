// TransformInspector: the move tool's option bar: the transformed box as numbers, its switches,
// alignment, and Apply and Cancel of an open transform.
#pragma once

#include "model/transform/LayerTransform.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmora {

class AlignButton;
class EditorSession;
class TransformValueField;

/// The row shown while the move tool is chosen. It keeps no state: the
/// numbers are those of the open transform's draft, else of the box the
/// canvas shows for the active layer. A change made while no transform is
/// open opens one marked as begun from the fields, which the end of a
/// field's edit commits as one step; inside an open transform the fields
/// only move its draft, and Apply or Cancel (shown while the transform stays
/// open for its handles) end it. Return in a field and Escape anywhere in
/// the bar hand the keyboard back to the canvas. Main thread only.
class TransformInspector : public QWidget {
  Q_OBJECT

public:
  explicit TransformInspector(EditorSession& session, QWidget* parent = nullptr);

  /// The placement the numbers show.
  LayerTransform shownTransform() const;
  /// What Scale calls 100 %.
  QSizeF referenceSize() const;

  /// Runs `change` on a copy of the open transform's draft (opening one from
  /// the fields when none is open) and keeps the copy when it is valid.
  void editDraft(const std::function<void(LayerTransform&)>& change);
  /// A new width (or height) `value`: below 1 changes nothing; with the
  /// aspect lock the other side follows; the origin stays.
  void setSize(double value, bool width);
  /// Scale `percent` of the reference size about the box's centre; at or
  /// below 0 changes nothing.
  void applyScale(double percent);
  /// The end of a field's edit commits a transform the fields opened.
  void finishFieldEdit();

  TransformValueField& field(int index) const { return *fields_[index]; }
  QPushButton& applyButton() const { return *apply_; }
  QPushButton& cancelButton() const { return *cancel_; }
  QCheckBox& autoSelectSwitch() const { return *autoSelect_; }
  QToolButton& aspectLock() const { return *lock_; }
  QComboBox& samplingPicker() const { return *sampling_; }
  AlignButton& alignButton() const { return *align_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void focusCanvas();

  EditorSession& session_;
  QLabel* title_;
  QCheckBox* autoSelect_;
  QCheckBox* showControls_;
  QWidget* controls_;
  TransformValueField* fields_[6];
  QToolButton* lock_;
  QComboBox* sampling_;
  QToolButton* flipX_;
  QToolButton* flipY_;
  AlignButton* align_;
  QWidget* endButtons_;
  QPushButton* cancel_;
  QPushButton* apply_;
  bool refreshing_ = false;
};

} // namespace velmora
