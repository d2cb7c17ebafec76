/*
 * A one-thread pool keeps queued work in order; destruction waits for it all.
 */
#include "io/ImageImporter.h"

namespace velmora {

ImageImporter::ImageImporter() {
  pool_.setMaxThreadCount(1);
}

ImageImporter::~ImageImporter() {
  pool_.waitForDone();
}

ImageImporter& ImageImporter::shared() {
  static ImageImporter importer;
  return importer;
}

} // namespace velmora
