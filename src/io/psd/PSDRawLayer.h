// PSDRawLayer: one Photoshop layer record as read, plus the pixels the channel reader adds.
#pragma once

#include "io/psd/PSDCrop.h"

#include <QByteArrayView>
#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

/// A plain value. Rectangles are in canvas pixels, half-open (right and
/// bottom excluded). `extra` views the file's own bytes: a raw layer lives
/// only while the file's data does (inside one read).
struct PSDRawLayer {
  struct Channel {
    int id = 0;
    std::int64_t length = 0;
    friend bool operator==(const Channel&, const Channel&) = default;
  };

  QString name;
  /// The rectangle, cut to the canvas by cropToCanvas.
  std::int64_t top = 0, left = 0, bottom = 0, right = 0;
  /// The rectangle as stored: the geometry of the channel data; never changed.
  std::int64_t sourceTop = 0, sourceLeft = 0, sourceBottom = 0, sourceRight = 0;
  std::uint8_t opacity = 255;
  /// Fill opacity from the "iOpa" block.
  std::uint8_t fill = 255;
  bool clipping = false;
  bool hidden = false;
  QString blendKey = QStringLiteral("norm");
  std::vector<Channel> channels;
  /// Additional layer information: block key → block data (a later block of
  /// the same key replaces an earlier one).
  QHash<QString, QByteArrayView> extra;
  std::int64_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
  std::int64_t sourceMaskTop = 0, sourceMaskLeft = 0, sourceMaskBottom = 0, sourceMaskRight = 0;
  std::uint8_t maskDefault = 255;
  bool maskDisabled = false;
  bool maskLinked = true;
  bool maskFromRender = false;
  bool hasMask = false;
  /// Section-divider type from "lsct" or "lsdk".
  std::optional<std::uint32_t> section;
  /// The pixels, premultiplied RGBA (Format_RGBA8888_Premultiplied).
  QImage image;
  /// The user mask, 8-bit grey (Format_Grayscale8).
  QImage maskImage;
  std::optional<PSDCrop> imageCrop;
  std::optional<PSDCrop> maskCrop;
  bool cropped = false;
  /// The user mask did not fit what the layers left of the document's
  /// budget: it is not decoded, and the layer keeps its pixels.
  bool maskLeftOut = false;
  /// The layer shows nothing for its user mask to cover (no pixels, and no
  /// text, shape, adjustment or folder of its own): the mask it would have
  /// decoded is left out.
  bool maskOverNothing = false;
  /// The layer's rectangle held pixels only in channels the document's mode
  /// does not read: it was emptied.
  bool unreadChannels = false;

  /// Whether a colour or transparency channel that a document of this mode
  /// decodes (black only in CMYK documents) is long enough to hold its
  /// compression field. A layer without one has no pixels, whatever its
  /// rectangle says.
  bool hasPixelData(bool isCMYK) const;
  /// Whether a channel long enough to hold its compression field is one a
  /// document of this mode never reads: a spot or black channel (black is
  /// read in CMYK documents), or a user mask without a mask record.
  bool hasChannelsNotRead(bool isCMYK) const;
  /// Whether the channel reader will decode a user mask: the layer has a
  /// mask of a pixel or more, kept by the import (not one Photoshop drew
  /// from other data, nor one left out or over nothing), and a mask channel long enough to
  /// hold its compression field.
  bool decodesMask() const;

  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  std::int64_t maskWidth() const { return maskRight - maskLeft; }
  std::int64_t maskHeight() const { return maskBottom - maskTop; }

  /// Cuts the layer's rectangle (and its mask's) to a canvas of
  /// `canvasWidth` × `canvasHeight`, noting the kept part of the stored
  /// pixels in `imageCrop` / `maskCrop` and setting `cropped` when anything
  /// changed. A layer wholly outside becomes empty.
  void cropToCanvas(std::int64_t canvasWidth, std::int64_t canvasHeight);
  /// Cuts the user mask's rectangle to the layer's, noting the kept part of
  /// the stored mask in `maskCrop`: the conversion redraws the mask on the
  /// layer's pixel grid, where the rest would fall away. A mask wholly
  /// beside the layer keeps only its corner pixel, which carries its
  /// default. Does nothing for a layer or mask without pixels.
  void cropMaskToImage();
};

} // namespace velmora
