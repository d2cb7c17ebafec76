// The memory check that keeps a document's animated layers within their limits.
#pragma once

#include "model/layers/LayerList.h"

#include <QList>

#include <cstdint>

namespace velmora {

/// The pixels (width × height) the images of `layers` hold: every layer's
/// image and every edited GIF frame. The document pixel budget bounds it.
std::int64_t documentImagePixels(const LayerList& layers);

/// Whether `layers` keep the document's animation memory within its limits:
/// false when some layer holds edited GIF frames and every layer image plus
/// every edited frame (width × height each) exceed the document pixel budget;
/// false when the GIF files of the animated layers, counted in layer order
/// (a file shared by two layers counts twice), add up to more than
/// `gifSourceByteBudget` bytes or their frame thumbnails to more than
/// 16,000,000 pixels.
bool animationMemoryFits(const LayerList& layers);

} // namespace velmora
