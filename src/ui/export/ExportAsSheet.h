// ExportAsSheet: the Export As dialog, which encodes the chosen format live and hands back the
// file.
#pragma once

#include "model/gif/GIFPlayback.h"
#include "ui/SheetDialog.h"
#include "workspace/ExportEncoding.h"

#include <QFutureWatcher>
#include <QImage>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSlider;
class QToolButton;

namespace velmora {

class Clock;
class EditorSession;
class JPEGPreview;

/// The Export As dialog. It encodes the chosen format on the image
/// exporter's serial thread 0.2 s after every change of the settings,
/// replacing a run still in progress, and shows the last finished file: its
/// picture, zoomable, and its exact byte size. "Export…" hands back exactly
/// those bytes with their format; "Cancel" hands back nothing. It writes no
/// file. Main thread only.
class ExportAsSheet : public SheetDialog<ExportSheetResult> {
  Q_OBJECT

public:
  /// One finished encoding.
  struct Encoded {
    QUuid id;
    ExportSettings settings;
    QByteArray data;
    QImage preview;
    /// Seconds per frame of a GIF; empty otherwise.
    std::vector<double> durations;
  };

  /// `clock` times the encoding's pause and the GIF playback.
  ExportAsSheet(ExportSheetInput input, EditorSession& session, Finish finish,
                QWidget* parent = nullptr, Clock* clock = nullptr);
  ~ExportAsSheet() override;

  // ---- State ----
  ExportFormat format() const { return format_; }
  void setFormat(ExportFormat format);
  const JPEGOptions& options() const { return options_; }
  const GIFExportOptions& gifOptions() const { return gifOptions_; }
  int exportWidth() const { return width_; }
  int exportHeight() const { return height_; }
  const std::vector<ChannelPack::Source>& channels() const { return channels_; }
  bool cmyk() const { return cmyk_; }
  bool sixteenBit() const { return sixteenBit_; }
  const std::optional<Encoded>& result() const { return result_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<std::pair<int, int>>& gifProgress() const { return gifProgress_; }
  std::optional<double> zoom() const { return zoom_; }

  /// PNG, JPEG, TIFF, PDF, GIF, EXR, Channel Pack as the input allows.
  const std::vector<ExportFormat>& availableFormats() const { return formats_; }
  /// JPEG, TIFF and PDF can be written in CMYK.
  bool supportsCMYK() const;
  /// The settings the current state encodes.
  ExportSettings settings() const;
  /// A result exists, it was made from exactly the current settings, and no
  /// error is shown.
  bool isCurrent() const;
  /// Writes the export size for scale `scale` of the raster, held to the
  /// export limits.
  void applyScale(double scale);
  /// The export width as a percentage of the raster's.
  int scalePercent() const;

  // ---- Texts ----
  QString summaryText() const;
  /// The byte count, the GIF progress, "Updating…" or nothing.
  QString sizeText() const;
  QString pageSummary() const;
  QString framesSummary() const;
  QString moreHelpText() const;
  bool hasMultiFrameAnimation() const;
  /// The CMYK profile the settings convert into while CMYK is on.
  std::optional<CMYKProfile> cmykProfile() const;

  // ---- Preview zoom ----
  double effectiveZoom() const;
  void zoomIn();
  void zoomOut();
  void setZoom(std::optional<double> zoom);

  /// The colour under transparent pixels that the Background swatch shows
  /// and sets: the GIF matte for GIF, the other formats' matte otherwise.
  QColor matte() const;
  void setMatte(const QColor& color);

  /// The action of "Export…"; without a result nothing happens.
  void exportResult();
  /// The action of "Cancel".
  void cancel();
  /// Makes the profile at `path` the session's proof profile; a failure
  /// becomes the error line.
  void loadProfile(const QString& path);

  /// Plays or pauses the GIF preview.
  void toggleGIFPreview();
  bool isGIFPreviewPlaying() const { return isGIFPreviewPlaying_; }
  int gifPreviewIndex() const { return gifPreviewIndex_; }

signals:
  /// A new encoding became the result.
  void encoded();
  /// The state changed and the controls were brought up to date.
  void stateChanged();

protected:
  std::optional<ExportSheetResult> chosen() const override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void buildTitleRow(class QVBoxLayout* column);
  void buildPreviewArea(class QVBoxLayout* column);
  void buildOptionRows(class QVBoxLayout* column);
  void buildFooter(class QVBoxLayout* column);
  QLabel* addRow(const char* label, QWidget* control);
  void fitColumnsToEveryRow();
  void setRowVisible(QLabel* label, bool visible);

  /// Brings every control up to date and restarts the encoding when the
  /// settings changed.
  void refresh();
  /// Binds the zoom keys to the View menu's current chords.
  void bindZoomKeys();
  void restartEncodeIfNeeded();
  void startEncode();
  void finishEncode(std::uint64_t generation, QFuture<ExportEncoded> future);
  void stopEncode();
  void restartGIFPlayback();
  void showGIFFrame(std::uint64_t run, int index, std::function<void()> done);

  ExportSheetInput input_;
  EditorSession& session_;
  Clock& clock_;
  std::vector<ExportFormat> formats_;
  std::optional<CMYKProfile> selectedProfile_;

  ExportFormat format_;
  JPEGOptions options_;
  GIFExportOptions gifOptions_;
  int width_ = 1;
  int height_ = 1;
  std::vector<ChannelPack::Source> channels_;
  bool cmyk_ = false;
  bool sixteenBit_ = false;
  std::optional<Encoded> result_;
  std::optional<QString> error_;
  std::optional<std::pair<int, int>> gifProgress_;
  QImage gifPreviewImage_;
  int gifPreviewIndex_ = 0;
  bool isGIFPreviewPlaying_ = true;
  std::optional<double> zoom_;
  bool refreshing_ = false;

  // The encode task: the settings it runs for, its generation (a run whose
  // generation is no longer the current one writes nothing), its pause timer
  // and its stop request.
  std::optional<ExportSettings> taskSettings_;
  std::uint64_t generation_ = 0;
  std::uint64_t pauseTimer_ = 0;
  std::stop_source stop_;
  QFutureWatcher<ExportEncoded>* watcher_ = nullptr;

  // GIF playback: its run (advanced whenever its request changes) and handle.
  struct PlaybackRequest {
    QUuid resultID;
    bool isPlaying = false;
    bool isReady = false;
    friend bool operator==(const PlaybackRequest&, const PlaybackRequest&) = default;
  };
  std::optional<PlaybackRequest> playbackRequest_;
  std::uint64_t playbackRun_ = 0;
  GIFPlayback playback_;

  // Title row and preview.
  QToolButton* play_ = nullptr;
  QPushButton* fit_ = nullptr;
  /// The View menu's zoom keys as the user bound them, in the order zoom
  /// in, zoom out, fit, actual pixels; the second zoom-in key is the
  /// keypad's "+" beside the default "=".
  std::vector<QShortcut*> zoomKeys_;
  QShortcut* zoomInAlias_ = nullptr;
  QToolButton* zoomInButton_ = nullptr;
  QToolButton* zoomOutButton_ = nullptr;
  JPEGPreview* preview_ = nullptr;
  QWidget* spinner_ = nullptr;
  // Option rows.
  QGridLayout* grid_ = nullptr;
  QPushButton* jpegSegment_ = nullptr;
  QPushButton* pngSegment_ = nullptr;
  QToolButton* more_ = nullptr;
  std::vector<std::pair<ExportFormat, QAction*>> moreActions_;
  QLineEdit* widthField_ = nullptr;
  QLineEdit* heightField_ = nullptr;
  QToolButton* scaleMenu_ = nullptr;
  QLabel* qualityLabel_ = nullptr;
  QSlider* quality_ = nullptr;
  QLabel* qualityText_ = nullptr;
  QLabel* depthLabel_ = nullptr;
  QCheckBox* depth_ = nullptr;
  QLabel* colorLabel_ = nullptr;
  QWidget* colorRow_ = nullptr;
  QToolButton* colorModel_ = nullptr;
  QAction* rgbAction_ = nullptr;
  QAction* cmykAction_ = nullptr;
  QPushButton* loadProfile_ = nullptr;
  std::vector<std::pair<QLabel*, QComboBox*>> channelRows_;
  QLabel* pageLabel_ = nullptr;
  QLabel* page_ = nullptr;
  QLabel* loopLabel_ = nullptr;
  QWidget* loopRow_ = nullptr;
  QPushButton* loopForever_ = nullptr;
  QPushButton* loopOnce_ = nullptr;
  QLabel* transparencyLabel_ = nullptr;
  QCheckBox* transparency_ = nullptr;
  QLabel* framesLabel_ = nullptr;
  QLabel* frames_ = nullptr;
  QLabel* backgroundLabel_ = nullptr;
  QPushButton* background_ = nullptr;
  // Footer.
  QLabel* summary_ = nullptr;
  QLabel* size_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QLabel* errorLine_ = nullptr;
};

} // namespace velmora
