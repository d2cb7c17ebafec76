// ExportAsDialog: the Export As dialog, where the user picks a format and its options.
#pragma once

#include "workspace/ExportEncoding.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace velmora {

/// Offers the formats the rendered project can be exported to, the output
/// size and each format's options. "Export…" encodes the file on the image
/// exporter's thread and closes the dialog with it; an encoding error is
/// shown under the choices and the dialog stays open. Main thread only.
class ExportAsDialog : public QDialog {
  Q_OBJECT

public:
  ExportAsDialog(ExportSheetInput input, QWidget* parent = nullptr);

  /// The encoded file once the dialog was accepted.
  const std::optional<ExportSheetResult>& exported() const { return result_; }

private:
  ExportSettings settings() const;
  void updateControls();
  void exportFile();

  ExportSheetInput input_;
  std::vector<ExportFormat> formats_;
  std::optional<ExportSheetResult> result_;
  QComboBox* format_;
  QSpinBox* scale_;
  QLabel* size_;
  QSlider* quality_;
  QLabel* qualityLabel_;
  QCheckBox* sixteenBit_;
  QCheckBox* loops_;
  QCheckBox* transparency_;
  QLabel* status_;
  bool encoding_ = false;
};

} // namespace velmora
