// RawDevelopSheet: the camera-raw develop dialog, a live preview and the develop choices of one
// file.
#pragma once

#include "io/raw/RawDevelopSettings.h"
#include "ui/SheetDialog.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace velmora {

class ImportController;
class RawPreviewArea;

/// Stands between a camera-raw file and its import: shows the file
/// developed with the current choices and edits them (Exposure,
/// Temperature, Tint, Boost, Noise Reduction, Lens Correction, Highlight
/// Recovery), then answers the session's question through
/// ImportController::completeRawDevelop: "Cancel" with no settings, "Import"
/// with the settings, "Camera Raw…" with the settings and the camera-raw
/// filter asked for. After a settings answer it stays on screen, locked and
/// showing "Importing…", while the session imports; the session closes it
/// (`closeAnswered`). Escape, Return and the window's own close answer as
/// "Cancel" and "Import" do, and do nothing while importing. A sheet that
/// goes away while its question still waits answers "Cancel". It never
/// changes the document. Main thread only.
///
/// The preview: every change of the settings counts one revision. Each
/// revision renders one preview pass of the file at 800 pixels on the
/// longer side, 60 ms after the last change (the first one at once). A pass
/// whose revision is no longer the newest when its render returns is
/// dropped, so a stale preview never replaces a newer one; a pass without a
/// picture keeps the previous preview.
class RawDevelopSheet : public SheetDialogBase {
  Q_OBJECT

public:
  /// Renders the preview of the file at `path` with `settings`: a null
  /// image when there is none.
  using PreviewSource =
      std::function<QFuture<QImage>(const QString& path, const RawDevelopSettings& settings)>;

  /// The quiet time after a change before its preview renders.
  static constexpr int previewDelayMilliseconds = 60;
  /// The preview area, in points.
  static constexpr QSize previewAreaSize{560, 340};

  /// A dialog answering `imports` for the file at `url`, opening with
  /// `settings`. `source` renders previews (default: the shared raw queue's
  /// preview). The first preview pass starts at once.
  RawDevelopSheet(ImportController& imports, QUrl url, RawDevelopSettings settings,
                  QWidget* parent = nullptr, PreviewSource source = {});
  ~RawDevelopSheet() override;

  const QUrl& url() const { return url_; }
  /// Whom the sheet answers; null once that session is gone.
  const ImportController* imports() const;
  const RawDevelopSettings& settings() const { return settings_; }
  /// Replaces the choices; a different value counts one revision and
  /// schedules a preview pass.
  void setSettings(const RawDevelopSettings& settings);
  /// The changes of the settings so far.
  std::int64_t revision() const { return revision_; }
  /// The last preview rendered, null before the first.
  const QImage& preview() const { return preview_; }
  /// A preview pass is rendering.
  bool isWorking() const { return working_; }

  /// `settings` at its reset values: exposure 0, boost 1, the rest the
  /// file's as-shot values; the as-shot values and support flags unchanged.
  static RawDevelopSettings resetValues(const RawDevelopSettings& settings);
  /// A slider readout: `value` with exactly `decimals` decimals, a period as
  /// the decimal point, no grouping, then `unit`.
  static QString readout(double value, int decimals, const QString& unit);

  /// The session closed the question: the sheet leaves the screen without
  /// answering.
  void closeAnswered();

signals:
  /// `preview` or `working` changed.
  void previewStateChanged();

protected:
  void reject() override;

private:
  struct SliderRow;

  void buildSliderRows(QWidget* controls);
  void buildToggleRow(QWidget* controls);
  void buildButtonRow(QWidget* controls);
  /// Answers the question once; none cancels.
  void answer(std::optional<RawDevelopSettings> settings, bool opensCameraRaw);
  /// The question of `imports_` is still this sheet's and waits for an answer.
  bool waitsForAnswer() const;
  void followImporting();
  void showSettings();
  void schedulePreview();
  void renderPreview();
  void setWorking(bool working);

  QPointer<ImportController> imports_;
  QUrl url_;
  RawDevelopSettings settings_;
  PreviewSource source_;
  QImage preview_;
  bool working_ = true;
  std::int64_t revision_ = 0;
  /// Answered, or closed by the session: the sheet answers nothing more.
  bool answered_ = false;
  /// Left the screen, or being destroyed.
  bool closed_ = false;
  bool showing_ = false;

  RawPreviewArea* area_;
  QWidget* controls_;
  QTimer* debounce_;
  std::vector<SliderRow> sliders_;
  QWidget* noiseRow_ = nullptr;
  QCheckBox* lensCorrection_ = nullptr;
  QCheckBox* highlightRecovery_ = nullptr;
  QPushButton* reset_ = nullptr;
};

} // namespace velmora
