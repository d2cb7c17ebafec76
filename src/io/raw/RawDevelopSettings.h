// RawDevelopSettings: how a camera-raw file is developed on import.
#pragma once

namespace velmora {

/// The develop dialog's settings for one camera-raw file. The first seven
/// fields are the ones the user edits; the as-shot values and the support
/// flags describe the file, are filled once by RawImporter::asShotSettings and
/// are never changed by the develop. Values are written to the decoder as
/// they stand, without clamping. Equality compares every field, floats
/// numerically.
struct RawDevelopSettings {
  /// Exposure change in EV stops; 0 leaves it unchanged.
  float exposure = 0;
  /// White-balance colour temperature in kelvin.
  float temperature = 5000;
  /// White-balance tint: negative towards green, positive towards magenta.
  float tint = 0;
  /// Strength of the tone boost; 1 is the full default boost, 0 none.
  float boost = 1;
  /// Luminance noise reduction amount, 0 … 1 (used only when supported).
  float noiseReduction = 0;
  /// Lens correction on (used only when supported).
  bool lensCorrection = false;
  /// Highlight recovery on (used only when supported).
  bool highlightRecovery = false;
  float asShotTemperature = 5000;
  float asShotTint = 0;
  float asShotNoiseReduction = 0;
  bool asShotLensCorrection = false;
  bool asShotHighlightRecovery = false;
  bool supportsNoiseReduction = false;
  bool supportsLensCorrection = false;
  bool supportsHighlightRecovery = false;

  /// What the session proposes when the file cannot be opened for its
  /// as-shot values: exposure 0, temperature 5000, tint 0, boost 1, every
  /// other number 0 and every flag false, as-shot temperature 5000.
  static RawDevelopSettings fallback() { return {}; }

  friend bool operator==(const RawDevelopSettings&, const RawDevelopSettings&) = default;
};

} // namespace velmora
