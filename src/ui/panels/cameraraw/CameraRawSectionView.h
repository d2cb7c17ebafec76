// CameraRawSectionView: one collapsible section of the develop panel: its header and body.
#pragma once

#include "ui/panels/cameraraw/CameraRawControls.h"

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace velmora {

class CameraRawSymbolButton;

/// A header row — the disclosure button (chevron and title), then, only
/// while the section's group is adjusted, the preview switch ("eye" while
/// the group is shown, "eye.slash" while hidden) and the reset button
/// (disabled while the edit commits) — over the body, indented 18 points and
/// shown while the section is expanded. A section without a body keeps its
/// header alone and shows as collapsed. Main thread only.
class CameraRawSectionView : public QWidget {
  Q_OBJECT

public:
  CameraRawSectionView(CameraRawControls& panel, CameraRawControls::Section section, bool hasBody,
                       QWidget* parent = nullptr);

  CameraRawControls::Section section() const { return section_; }
  bool hasBody() const { return hasBody_; }
  /// The column the body is built into (spacing 8).
  QVBoxLayout& body() const { return *bodyColumn_; }
  QWidget& bodyWidget() const { return *body_; }
  QToolButton& disclosure() const { return *disclosure_; }
  CameraRawSymbolButton& previewSwitch() const { return *preview_; }
  CameraRawSymbolButton& resetButton() const { return *reset_; }

  /// Shows the expanded state, and the switch and reset for `settings`.
  void refresh(const FilterEdit* edit, const CameraRawSettings& settings);

private:
  CameraRawControls& panel_;
  CameraRawControls::Section section_;
  bool hasBody_;
  QToolButton* disclosure_;
  CameraRawSymbolButton* preview_;
  CameraRawSymbolButton* reset_;
  QWidget* body_;
  QVBoxLayout* bodyColumn_;
  std::optional<bool> shownExpanded_;
};

} // namespace velmora
