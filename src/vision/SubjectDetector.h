// SubjectDetector: finds the foreground instances of a picture, with an
// installed segmentation network or, without one, by GrabCut.
#pragma once

#include "vision/ModelFile.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

/// The foreground instances found in a picture, on the detector's own grid
/// (which spans the whole picture, whatever its aspect).
struct SubjectInstances {
  int width = 0;
  int height = 0;
  /// width × height labels, row 0 at the top: 0 is the background, k in
  /// 1 … count labels instance k.
  std::vector<std::uint8_t> labels;
  /// width × height bytes: how surely each cell is foreground (0 … 255).
  std::vector<std::uint8_t> coverage;
  /// The number of instances (at most 255).
  int count = 0;

  bool empty() const { return count == 0; }
};

/// A segmentation network in ONNX: input one RGB picture as 1 × 3 × side ×
/// side floats in 0 … 1 (rows from the top), output side × side foreground
/// probabilities in 0 … 1 (values outside are clamped).
struct SegmentationModel {
  ModelFile file;
  int inputSide = 320;

  friend bool operator==(const SegmentationModel&, const SegmentationModel&) = default;
};

/// Instances are the connected parts (8-neighbours) of the cells of coverage
/// 128 and more, after enclosed background specks are filled; parts smaller
/// than 1/1000 of the grid are dropped as specks, and beyond 255 parts only
/// the 255 largest are kept. Thread-safe: any
/// number of threads may detect at once (the network runs one at a time).
class SubjectDetector {
public:
  enum class Method { segmentationModel, grabCut };

  /// With a model, it is loaded on first use after its digest is checked;
  /// a model that is refused or fails to load leaves GrabCut to answer.
  explicit SubjectDetector(std::optional<SegmentationModel> model = std::nullopt);
  ~SubjectDetector();
  SubjectDetector(const SubjectDetector&) = delete;
  SubjectDetector& operator=(const SubjectDetector&) = delete;

  /// The process's detector. No Debian or npm package ships a segmentation
  /// network whose weights may be shipped, so it runs GrabCut.
  static SubjectDetector& shared();

  /// The method the next detection uses (loads the model when there is one).
  Method method() const;

  /// The instances of `picture` (any QImage format; alpha is dropped, the
  /// colours kept as stored). No instances for a null picture or one whose
  /// sides are below 16 pixels. GrabCut starts from the picture scaled to
  /// a longer side of at most 384 pixels, the rectangle inset by 5 % of
  /// each side as the probable foreground and its frame as background; a
  /// picture of nearly one colour, or one whose foreground fills the
  /// rectangle, has none. Throws ExportError::render when memory runs out.
  SubjectInstances instances(const QImage& picture) const;

  /// The label under the point (x, y) of a w × h picture, mapped onto the
  /// grid by x / w × grid width (truncated, clamped); none on background,
  /// for sizes that are not positive or a point that is not a number.
  static std::optional<int> instanceLabel(const SubjectInstances& instances, double x, double y,
                                          int w, int h);

  /// A grid-sized grey mask (Format_Grayscale8): the coverage of the cells
  /// of instance `label`, or of every instance when `label` is none; 0
  /// elsewhere. Throws ExportError::render when the bitmap cannot be made.
  static QImage instanceMask(const SubjectInstances& instances, std::optional<int> label);

  /// `mask` (any grey image) brought up to the picture's size along the
  /// picture's edges: at a working size of the picture's (longer side at
  /// most 2048 pixels) the mask, scaled bilinearly, is refined by the guided
  /// filter guided by the picture (reduced by area) with a radius of four
  /// mask cells (at least 4 picture pixels), then stretched bilinearly to the
  /// picture's size. Format_Grayscale8. Throws ExportError::render.
  static QImage upsampledMask(const QImage& mask, const QImage& picture);

private:
  struct Network;
  std::unique_ptr<Network> network_;
};

} // namespace velmora
