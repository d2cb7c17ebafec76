// ColorRangeEdit: the open Select ▸ Color Range edit, its picked colours, settings and preview.
#pragma once

#include "model/selection/DocumentSelection.h"
#include "session/adjustments/HueSampleMode.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

/// Held by the session while the Color Range dialog is open. It keeps the
/// document flattened as it was at the opening (`image`), the selection of
/// that moment (`original`), the colours picked on the canvas to select
/// (`include`) and to leave out (`exclude`), as consecutive straight sRGB
/// red, green, blue bytes, and the settings the dialog edits. Each setter
/// notifies only when the value changes. Main thread only.
class ColorRangeEdit : public QObject {
  Q_OBJECT

public:
  ColorRangeEdit() = default;
  /// An edit of the document `documentID` flattened into `image` (8-bit
  /// RGBA premultiplied, the document's size) whose selection was `original`.
  ColorRangeEdit(QImage image, std::optional<DocumentSelection> original, QUuid documentID);

  /// The largest channel difference, in 8-bit levels, at which a pixel still
  /// matches a picked colour; used rounded. 40 at the opening.
  double fuzziness() const { return fuzziness_; }
  void setFuzziness(double value);
  /// Select the pixels that match none of the colours instead.
  bool invert() const { return invert_; }
  void setInvert(bool value);
  /// What a plain click does: replace the colours, add one, or leave one out.
  HueSampleMode sampleMode() const { return sampleMode_; }
  void setSampleMode(HueSampleMode value);
  /// The mode a held modifier gives the next click (Alt remove, Shift add).
  const std::optional<HueSampleMode>& held() const { return held_; }
  void setHeld(std::optional<HueSampleMode> value);
  /// The mode the next click takes: the held one, else the chosen one.
  HueSampleMode effectiveMode() const { return held_.value_or(sampleMode_); }
  /// Grey preview of the last mask, white selected; null before the first.
  const QImage& preview() const { return preview_; }
  void setPreview(QImage value);
  const std::vector<std::uint8_t>& include() const { return include_; }
  void setInclude(std::vector<std::uint8_t> value);
  const std::vector<std::uint8_t>& exclude() const { return exclude_; }
  void setExclude(std::vector<std::uint8_t> value);
  /// The message of the last calculation that failed.
  const std::optional<QString>& error() const { return error_; }
  void setError(std::optional<QString> value);

  /// The document flattened at the opening; fixed for the edit's life.
  const QImage& image() const { return image_; }
  /// The document's selection at the opening.
  const std::optional<DocumentSelection>& original() const { return original_; }
  /// The document the edit was opened on.
  const QUuid& documentID() const { return documentID_; }
  /// The number of preview requests made; a result lands only when it
  /// answers the newest.
  std::uint64_t generation = 0;

signals:
  void fuzzinessChanged();
  void invertChanged();
  void sampleModeChanged();
  void heldChanged();
  void previewChanged();
  void includeChanged();
  void excludeChanged();
  void errorChanged();

private:
  double fuzziness_ = 40;
  bool invert_ = false;
  HueSampleMode sampleMode_ = HueSampleMode::replace;
  std::optional<HueSampleMode> held_;
  QImage preview_;
  std::vector<std::uint8_t> include_;
  std::vector<std::uint8_t> exclude_;
  std::optional<QString> error_;
  QImage image_;
  std::optional<DocumentSelection> original_;
  QUuid documentID_;
};

} // namespace velmora
