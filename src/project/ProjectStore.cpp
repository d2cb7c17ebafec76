/*
 * Turns a package folder into a ProjectSnapshot and a snapshot back into a package, both under one
 * process-wide mutex. A read resolves the location, locks the package, puts back a copy an
 * interrupted write moved aside, checks the manifest and then loads the files it names, with the
 * pixel sizes they declare charged before the first decode. A write runs the same manifest
 * validation, encodes the files in memory, hashes the image bytes and hands the entries to
 * PackageWriter. ProjectTotals is passed by reference from picture to picture so that the budgets
 * cover the whole package and not one file.
 */
#include "project/ProjectStore.h"

#include "io/decoders/DecodedPixels.h"
#include "io/decoders/EXRDecoder.h"
#include "io/decoders/PNGDecoder.h"
#include "io/gif/GIFDecoder.h"
#include "io/import/ImageImportError.h"
#include "kernels/rows/RowBands.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepMerge.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/SRGBBitmapContext.h"
#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectError.h"
#include "platform/JsonCoding.h"
#include "project/ContentHash.h"
#include "project/PackageDirectory.h"
#include "project/PackageFileError.h"
#include "project/PackageItemError.h"
#include "project/PackageLocation.h"
#include "project/ProjectValidation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace velmora {

using namespace Qt::StringLiterals;

// The function-local static is built on first use, whichever thread comes first. The mutex is not
// recursive: code that holds it must not call read or write, or it would wait for itself.
static std::mutex& storeLock() {
  static std::mutex lock;
  return lock;
}

ProjectStore::Header ProjectStore::decodeHeader(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw ProjectError::invalid();
  try {
    const QJsonObject object = document.object();
    return {requireString(object, "format"_L1), requireInt(object, "version"_L1)};
  } catch (const DecodingError&) {
    throw ProjectError::invalid();
  }
}

ProjectManifest ProjectStore::readManifest(const QByteArray& bytes) {
  // The header is judged before the full decode, so a manifest of an unreadable version is
  // reported with its version number even when the rest of it would not decode.
  const Header header = decodeHeader(bytes);
  if (header.format != QLatin1StringView(projectFormatIdentifier))
    throw ProjectError::invalid();
  if (!isReadableProjectVersion(header.version))
    throw ProjectError::version(header.version);
  ProjectManifest manifest;
  try {
    manifest = ProjectManifest::decode(bytes);
  } catch (const DecodingError&) {
    throw ProjectError::invalid();
  }
  validateManifest(manifest);
  return manifest;
}

// ---------------------------------------------------------------- reading

namespace {

enum class PictureKind { layer, mask, frame };

bool isPNGData(const QByteArray& bytes) {
  // The literal holds no zero byte, so comparing it as a C string covers all eight signature
  // bytes; shorter data does not match.
  return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

bool isEXRData(const QByteArray& bytes) {
  return bytes.startsWith("\x76\x2f\x31\x01");
}

/// The single grey channel of an RGBA picture whose colour channels are equal.
QImage greyPlane(const QImage& rgba) {
  QImage grey(rgba.size(), QImage::Format_Grayscale8);
  if (grey.isNull())
    throw ExportError(ExportError::Case::render);
  // RGBA8888 fixes the layout at four bytes a pixel, so in[4 * x] is the red byte: pixel 3 is read
  // from byte 12. Green and blue are skipped because they equal red here.
  const QImage source = rgba.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* in = source.constScanLine(y);
    uchar* out = grey.scanLine(y);
    for (int x = 0; x < grey.width(); ++x)
      out[x] = in[4 * x];
  }
  return grey;
}

/// Loads one picture file: the type from its name and bytes, one image, the
/// bit depth the version allows, the pixels charged to `totals` (unless they
/// were charged as `declared` before), then the asset the kind calls for,
/// named `name`.
ImportedImage loadPicture(const QByteArray& bytes, PictureKind kind, const QString& fileName,
                          int version, const QString& name, ProjectTotals& totals,
                          std::optional<QSize> declared) {
  // Only a layer can be OpenEXR. A mask or frame whose name ends in .exr is still held to the PNG
  // signature.
  const bool isEXR = kind == PictureKind::layer && fileName.endsWith(".exr"_L1);
  if (isEXR && version < 13)
    throw ProjectError::missingImage();
  if (isEXR ? !isEXRData(bytes) : !isPNGData(bytes))
    throw ProjectError::missingImage();
  std::unique_ptr<ImageDecoder> decoder;
  if (isEXR)
    decoder = std::make_unique<EXRDecoder>(bytes);
  else
    decoder = std::make_unique<PNGDecoder>(bytes);
  ImageProperties properties;
  try {
    if (decoder->imageCount() != 1)
      throw ProjectError::missingImage();
    properties = decoder->properties(0);
  } catch (const ImageImportError&) {
    throw ProjectError::missingImage();
  }
  const int depth = properties.bitsPerComponent;
  // A 16-bit PNG layer is refused at version 11 and accepted at version 12, while a 16-bit mask or
  // frame is refused at every version. OpenEXR passes at any depth, having met its own version
  // check above.
  const bool depthAccepted =
      depth <= 8 || isEXR || (depth == 16 && kind == PictureKind::layer && version >= 12);
  if (!depthAccepted)
    throw ProjectError::missingImage();
  // Pixels declared before anything was decoded were charged then; a file
  // that now declares another size changed under the read.
  if (declared && *declared != QSize(properties.pixelWidth, properties.pixelHeight))
    throw ProjectError::invalid();
  // A size without an earlier charge is charged here, before the decode allocates the picture.
  // Masks have a budget of their own; layers and frames share the other.
  if (!declared)
    chargePixels(properties.pixelWidth, properties.pixelHeight,
                 kind == PictureKind::mask ? totals.maskPixels : totals.layerImagePixels);
  QImage image;
  // A plain grey mask is read straight into its plane: it costs its own
  // bytes, never a colour picture four times its size.
  bool greyPlaneRead = false;
  try {
    if (kind == PictureKind::mask) {
      // The cast holds because isEXR is false for a mask, so decoder is a PNGDecoder here. When
      // decodeGreyPlane gives nothing, the ordinary decode below runs and the mask's format check
      // further down still applies.
      if (std::optional<QImage> plane = static_cast<PNGDecoder&>(*decoder).decodeGreyPlane()) {
        image = std::move(*plane);
        greyPlaneRead = true;
      }
    }
    if (!greyPlaneRead)
      image = decoder->decode(0);
    // A layer file holds the whole layer; one whose data window holds less
    // is read as the whole picture, transparent where nothing is stored.
    if (isEXR)
      image = placedInFrame(image, QSize(properties.pixelWidth, properties.pixelHeight));
  } catch (const ImageImportError&) {
    throw ProjectError::missingImage();
  } catch (const ExportError&) {
    throw ProjectError::missingImage();
  }
  // The charge was made from the header's size, so a decoded picture of another size would not
  // match what the budget counted.
  if (image.isNull() || image.width() != properties.pixelWidth ||
      image.height() != properties.pixelHeight)
    throw ProjectError::missingImage();
  if (kind == PictureKind::mask) {
    // Masks need exactly 8 bits: a 1-bit grey PNG passes the depth test above, since 1 <= 8, but
    // is refused here.
    if (properties.colorModel != ImageColorModel::gray || depth != 8 || properties.hasAlpha)
      throw ProjectError::invalid();
    const QImage grey = greyPlaneRead ? image : greyPlane(image);
    return {PixelImage(grey), PixelImage(makeThumbnail(grey)), name, nullptr, std::nullopt};
  }
  if (isEXR)
    return ImportedImage::fromDecodedImage(std::move(image), name);
  if (depth == 16)
    return ImportedImage::fromDeepImage(image, name);
  const QImage eightBit = makeSRGBBitmapContext(image);
  if (eightBit.isNull())
    throw ProjectError::missingImage();
  return {PixelImage(eightBit), PixelImage(makeThumbnail(eightBit)), name, nullptr, std::nullopt};
}

/// The pixel size a picture file declares in its header, read without
/// decoding it: a PNG's IHDR from its first bytes, an OpenEXR's display
/// window from its header. None when the header cannot be read; the decode
/// then reports the file.
std::optional<QSize> declaredPictureSize(PackageDirectory::File& file, bool isEXR) {
  // The whole OpenEXR file is read here and once more for the decode. Both errors caught below
  // become no size, which leaves the picture for loadPicture to charge or report.
  if (isEXR) {
    try {
      const ImageProperties properties = EXRDecoder(file.readAll()).properties(0);
      return QSize(properties.pixelWidth, properties.pixelHeight);
    } catch (const ImageImportError&) {
      return std::nullopt;
    } catch (const ProjectError&) {
      return std::nullopt;
    }
  }
  // Signature, chunk length 13, "IHDR", width and height big-endian.
  const QByteArray head = file.readPrefix(24);
  // The length test comes first because number reads up to byte 23. The explicit length 8 keeps
  // the leading zero bytes of the literal, which would otherwise end the text at once.
  if (head.size() < 24 || !isPNGData(head) || head.mid(8, 8) != QByteArray("\0\0\0\x0dIHDR", 8))
    return std::nullopt;
  const auto number = [&](int at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData() + at);
    // Bytes 00 00 04 00 give 4 << 8 = 1024. The top byte is widened to 64 bits before its shift,
    // so 80 00 00 00 gives 2147483648 instead of a negative number, and the range test below can
    // see it.
    return (std::int64_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  };
  const std::int64_t width = number(16);
  const std::int64_t height = number(20);
  if (width > INT32_MAX || height > INT32_MAX)
    throw ProjectError::tooLarge();
  return QSize(int(width), int(height));
}

/// Charges the pixels every layer image, mask and edited frame of
/// `manifest` declares against fresh totals, before any is decoded, so a
/// package of several huge pictures is refused (ProjectError::tooLarge)
/// before the first one costs its memory. Gives the sizes charged, by file
/// name.
QHash<QString, QSize> chargeDeclaredPixels(PackageDirectory& package,
                                           const ProjectManifest& manifest) {
  QHash<QString, QSize> declared;
  // These totals end with the function; what loadPicture receives is the map of sizes. A name in
  // the map is not charged a second time, a name missing from it is charged at load.
  ProjectTotals totals;
  const auto charge = [&](const QString& name, PictureKind kind) {
    PackageDirectory::File file = package.openImage(name, projectFileByteLimit);
    const bool isEXR = kind == PictureKind::layer && name.endsWith(".exr"_L1);
    const std::optional<QSize> size = declaredPictureSize(file, isEXR);
    if (!size)
      return;
    chargePixels(size->width(), size->height(),
                 kind == PictureKind::mask ? totals.maskPixels : totals.layerImagePixels);
    declared.insert(name, *size);
  };
  for (const ProjectLayerRecord& record : manifest.layers) {
    if (record.imageFile)
      charge(*record.imageFile, PictureKind::layer);
    if (record.maskFile)
      charge(*record.maskFile, PictureKind::mask);
    if (record.gif) {
      // Edited frames count against the layer image budget, since only the mask kind picks the
      // other one. The GIF source itself is not charged here; loadAnimation checks it by its
      // bytes.
      for (const ProjectGIFPixelsRecord& frame : record.gif->framePixels)
        charge(frame.imageFile, PictureKind::frame);
    }
  }
  return declared;
}

/// Reads the files of the "images" folder and, when the read's digest is
/// asked for, keeps each file's stamp and content hash.
struct ImageFileReader {
  // Null when no digest is wanted; read then skips the hashing. The pointer declared must be set,
  // as declaredSize uses it unchecked.
  QHash<QString, ProjectDigest::ImageFile>* files = nullptr;
  /// The sizes charged before decoding, by file name.
  const QHash<QString, QSize>* declared = nullptr;

  std::optional<QSize> declaredSize(const QString& name) const {
    const auto found = declared->constFind(name);
    return found != declared->constEnd() ? std::optional<QSize>(*found) : std::nullopt;
  }

  QByteArray read(PackageDirectory::File& file, const QString& name) const {
    QByteArray bytes = file.readAll();
    if (files)
      files->insert(name, {file.stamp(), ContentHash::of(bytes), file.isSettled()});
    return bytes;
  }
};

// Rebuilds a layer's GIF from its source file and the edits kept in the record. The caller must
// have checked that record.gif is set and already put the layer's own picture in images, because
// checkAnimation is given that picture; without it the GIF is refused as missing.
GIFAnimation loadAnimation(PackageDirectory& package, const ImageFileReader& reader,
                           const ProjectLayerRecord& record, int version,
                           const QHash<QUuid, ImportedImage>& images, ProjectTotals& totals) {
  const ProjectGIFRecord& gif = *record.gif;
  PackageDirectory::File file = package.openImage(gif.sourceFile, projectFileByteLimit);
  // Compared by file size before the read, so a GIF over the budget is turned away without its
  // bytes being loaded.
  if (totals.gifBytes + file.size() > gifSourceByteBudget())
    throw ProjectError::tooLarge();
  const QByteArray bytes = reader.read(file, gif.sourceFile);
  GIFAnimation animation;
  try {
    animation.source = decodeGIF(bytes, documentPixelBudget());
  } catch (const ImageImportError& error) {
    // Too many pixels or frames is reported as a size problem; other decode failures count as a
    // missing picture.
    if (error.errorCase() == ImageImportError::Case::tooLarge ||
        error.errorCase() == ImageImportError::Case::tooManyFrames)
      throw ProjectError::tooLarge();
    throw ProjectError::missingImage();
  } catch (const ExportError&) {
    throw ProjectError::missingImage();
  }
  animation.deletedFrameIndices =
      std::set<int>(gif.deletedFrameIndices.begin(), gif.deletedFrameIndices.end());
  animation.frameOrder = gif.frameOrder;
  animation.selectedFrameIndex = gif.selectedFrameIndex;
  animation.geometry = gif.geometry;
  if (gif.timing)
    animation.timing = gif.timing->frameTiming();
  const auto layerImage = images.constFind(record.id);
  if (layerImage == images.constEnd())
    throw ProjectError::missingImage();
  for (const ProjectGIFPixelsRecord& frame : gif.framePixels) {
    PackageDirectory::File frameFile = package.openImage(frame.imageFile, projectFileByteLimit);
    animation.framePixels[frame.index] =
        loadPicture(reader.read(frameFile, frame.imageFile), PictureKind::frame, frame.imageFile,
                    version, record.name, totals, reader.declaredSize(frame.imageFile));
  }
  checkAnimation(animation, gif, layerImage->image.image());
  chargeGIFBudget(animation, totals);
  return animation;
}

} // namespace

namespace {

/// The real folder of a package, open.
class PackageFolder {
public:
  // O_DIRECTORY makes open fail on anything but a folder, and O_CLOEXEC keeps the descriptor out
  // of programs this process starts. A throw here leaves the destructor unrun, so close is not
  // called with a negative descriptor.
  explicit PackageFolder(const PackageLocation& location)
      : fd_(::open(QFile::encodeName(location.folderPath).constData(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0)
      throw PackageFileError(FileError::Case::read, location.chosenPath, errno);
  }
  ~PackageFolder() { ::close(fd_); }
  PackageFolder(const PackageFolder&) = delete;
  PackageFolder& operator=(const PackageFolder&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace

bool ProjectStore::hasInterruptedSave(const QString& packagePath) {
  try {
    PackageLocation location = PackageLocation::resolve(packagePath, FileError::Case::read);
    const PackageFolder folder(location);
    location.learnFolding(folder.get());
    return PackageWriter::hasMovedAside(folder.get(), location) ||
           PackageWriter::keptAtChosenName(location);
  } catch (const std::exception&) {
    return false;
  }
}

QString ProjectStore::listedPath(const QString& packagePath) {
  try {
    PackageLocation location = PackageLocation::resolve(packagePath, FileError::Case::read);
    const PackageFolder folder(location);
    location.learnFolding(folder.get());
    location.name = location.entryIn(folder.get());
    return location.path();
  } catch (const std::exception&) {
    return QFileInfo(packagePath).absoluteFilePath();
  }
}

ProjectSnapshot ProjectStore::read(const QString& packagePath, const ReadOptions& options,
                                   bool* restored, std::optional<ProjectDigest>* digest,
                                   QString* readPath, QString* keptAside) {
  const std::lock_guard hold(storeLock());
  if (restored)
    *restored = false;
  PackageLocation location = PackageLocation::resolve(packagePath, FileError::Case::read);
  if (options.foldNames)
    location.folding = PackageLocation::Folding::all;
  const PackageFolder folder(location);
  // One lock file for every spelling of the name: taken before the folder
  // is known to fold case.
  std::optional<PackageLock> lock;
  // The lock is declared after folder, so it is destroyed first, while the folder's descriptor is
  // still open. Unless replaced below, it is held until the read returns.
  lock.emplace(folder.get(), location.name, PackageLock::Mode::shared, options.lockWait,
               location.chosenPath, FileError::Case::read, options.faults);
  location.learnFolding(folder.get());
  if (PackageWriter::hasMovedAside(folder.get(), location, options.faults)) {
    // Putting the package back is part of opening it: its failures say the
    // project could not be opened, and why.
    lock.reset();
    // The shared lock was dropped first so that this read does not wait on itself, and another
    // process may act in the gap. The exclusive lock is then kept for the rest of the read.
    lock.emplace(folder.get(), location.name, PackageLock::Mode::exclusive, options.lockWait,
                 location.chosenPath, FileError::Case::read, options.faults);
    int error = 0;
    const bool putBack = PackageWriter::restoreMovedAside(folder.get(), location, &error);
    // Only false together with an error code stops the read; false with 0 lets it carry on with
    // what stands at the name, and restored stays false.
    if (!putBack && error)
      throw PackageFileError(FileError::Case::read, location.chosenPath, error);
    if (restored)
      *restored = putBack;
  }
  // Where the folder folds names, the entry keeps the spelling it has.
  location.name = location.entryIn(folder.get());
  if (readPath)
    *readPath = location.path();
  // Something else at the name while the project's copy waits beside it is
  // not opened: the user learns where the copy is.
  const std::optional<PackageWriter::KeptCopy> keptAtName =
      PackageWriter::keptAtChosenName(location, options.faults, FileError::Case::read);
  // An empty standing text does not stop the read; the copy's name is then reported through
  // keptAside below, unless keptBeside finds one first.
  if (keptAtName && !keptAtName->standing.isEmpty())
    throw PackageFileError::asideKept(location.chosenPath, keptAtName->aside, keptAtName->standing);
  PackageDirectory package(location, folder.get());
  ProjectSnapshot snapshot;
  const QByteArray manifestBytes = package.openManifest().readAll();
  snapshot.manifest = readManifest(manifestBytes);
  if (keptAside)
    *keptAside = PackageWriter::keptBeside(folder.get(), location)
                     .value_or(keptAtName ? keptAtName->aside : QString());
  // This pass opens the pictures for their sizes, and the loop below opens them again to decode.
  // loadPicture compares the two sizes, so a file swapped in between for one of another size is
  // refused.
  const QHash<QString, QSize> declared = chargeDeclaredPixels(package, snapshot.manifest);
  QHash<QString, ProjectDigest::ImageFile> readFiles;
  const ImageFileReader reader{digest ? &readFiles : nullptr, &declared};
  const int version = snapshot.manifest.version;
  ProjectTotals totals;
  // Within a record the order matters: the image goes into snapshot.images before loadAnimation
  // looks it up there.
  for (const ProjectLayerRecord& record : snapshot.manifest.layers) {
    if (record.imageFile) {
      PackageDirectory::File file = package.openImage(*record.imageFile, projectFileByteLimit);
      ImportedImage asset =
          loadPicture(reader.read(file, *record.imageFile), PictureKind::layer, *record.imageFile,
                      version, record.name, totals, reader.declaredSize(*record.imageFile));
      // A GIF layer holds no deep pixels. encodePackage refuses the same pairing, so the rule is
      // the same in both directions.
      if (record.gif && asset.deep)
        throw ProjectError::invalid();
      snapshot.images.insert(record.id, std::move(asset));
    }
    if (record.maskFile) {
      PackageDirectory::File file = package.openImage(*record.maskFile, projectFileByteLimit);
      snapshot.masks.insert(record.id,
                            loadPicture(reader.read(file, *record.maskFile), PictureKind::mask,
                                        *record.maskFile, version, record.name, totals,
                                        reader.declaredSize(*record.maskFile)));
    }
    if (record.gif)
      snapshot.animations.insert(
          record.id, loadAnimation(package, reader, record, version, snapshot.images, totals));
  }
  if (digest) {
    try {
      *digest = ProjectDigest::ofRead(location.path(), manifestBytes, std::move(readFiles));
    } catch (const std::exception&) {
      // A stray file of the "images" folder that cannot be read: the
      // package was read all the same, its digest is unknown.
      digest->reset();
    }
  }
  return snapshot;
}

// ---------------------------------------------------------------- writing

namespace {

bool isGreyMask(const QImage& image) {
  return image.format() == QImage::Format_Grayscale8;
}

// Runs a replaceable encoder and brings its failures to one form: ProjectError passes through,
// while other standard exceptions and empty output become encode. The size limit is the one read
// passes to openImage, so a picture over the reader's limit is not written.
QByteArray encodeChecked(const ProjectImageEncoder& encoder, const QImage& image) {
  QByteArray bytes;
  try {
    bytes = encoder(image);
  } catch (const ProjectError&) {
    throw;
  } catch (const std::exception&) {
    throw ProjectError::encode();
  }
  if (bytes.isEmpty())
    throw ProjectError::encode();
  if (bytes.size() > projectFileByteLimit)
    throw ProjectError::tooLarge();
  return bytes;
}

} // namespace

std::vector<PackageEntry> ProjectStore::encodePackage(const ProjectSnapshot& snapshot,
                                                      const std::optional<QByteArray>& preview,
                                                      const ProjectEncoders& encoders) {
  const ProjectManifest& manifest = snapshot.manifest;
  validateManifest(manifest);
  QSet<QUuid> gifIDs;
  for (const ProjectLayerRecord& record : manifest.layers) {
    if (record.gif)
      gifIDs.insert(record.id);
  }
  QSet<QUuid> animationIDs;
  for (auto it = snapshot.animations.constBegin(); it != snapshot.animations.constEnd(); ++it)
    animationIDs.insert(it.key());
  // The sets must match both ways: a GIF record without an animation would lack its files, and an
  // animation without a record would be dropped from the package unnoticed.
  if (gifIDs != animationIDs)
    throw ProjectError::invalid();

  std::vector<PackageEntry> entries;
  ProjectTotals totals;
  for (const ProjectLayerRecord& record : manifest.layers) {
    if (record.imageFile) {
      const auto asset = snapshot.images.constFind(record.id);
      if (asset == snapshot.images.constEnd())
        throw ProjectError::missingImage();
      chargePixels(asset->image.width(), asset->image.height(), totals.layerImagePixels);
      const bool isEXR = record.imageFile->endsWith(".exr"_L1);
      // When the merge gives a picture, that one is written, so the file carries the edit at the
      // deep depth; otherwise the ordinary image is encoded.
      const std::optional<PixelImage> merged =
          mergeEditIntoDeep(asset->image, asset->raster.get(), asset->deep);
      const QImage picture = merged ? merged->image() : asset->image.image();
      const QByteArray bytes = encodeChecked(isEXR ? encoders.exr : encoders.png, picture);
      if (record.gif && asset->deep)
        throw ProjectError::invalid();
      entries.push_back({u"images"_s, *record.imageFile, bytes});
    }
    if (record.maskFile) {
      const auto asset = snapshot.masks.constFind(record.id);
      if (asset == snapshot.masks.constEnd())
        throw ProjectError::missingImage();
      // Checked here although encodeGreyPNG tests the format too, because encoders.mask can be
      // another function. The error is also invalid here, not encode.
      if (!isGreyMask(asset->image.image()))
        throw ProjectError::invalid();
      chargePixels(asset->image.width(), asset->image.height(), totals.maskPixels);
      entries.push_back(
          {u"images"_s, *record.maskFile, encodeChecked(encoders.mask, asset->image.image())});
    }
    if (record.gif) {
      const auto animation = snapshot.animations.constFind(record.id);
      const auto asset = snapshot.images.constFind(record.id);
      if (animation == snapshot.animations.constEnd() || asset == snapshot.images.constEnd())
        throw ProjectError::missingImage();
      checkAnimation(*animation, *record.gif, asset->image.image());
      chargeGIFBudget(*animation, totals);
      // The source bytes go in as they are, with no encoder run. Edited frames follow as separate
      // PNG files, so an edit leaves the source untouched.
      entries.push_back({u"images"_s, record.gif->sourceFile, animation->source->data()});
      for (const ProjectGIFPixelsRecord& frame : record.gif->framePixels) {
        const auto edited = animation->framePixels.find(frame.index);
        if (edited == animation->framePixels.end())
          throw ProjectError::missingImage();
        chargePixels(edited->second.image.width(), edited->second.image.height(),
                     totals.layerImagePixels);
        entries.push_back({u"images"_s, frame.imageFile,
                           encodeChecked(encoders.png, edited->second.image.image())});
      }
    }
  }
  const QByteArray manifestBytes = manifest.encoded();
  if (manifestBytes.size() > manifestByteLimit)
    throw ProjectError::tooLarge();
  // The empty folder places the manifest at the top of the package, and write later finds it by
  // that and its name.
  entries.push_back({QString(), u"manifest.json"_s, manifestBytes});
  // The preview enters neither the hashes nor the digest, since both look only at the images
  // folder and the manifest.
  if (preview)
    entries.push_back({u"QuickLook"_s, u"Preview.jpg"_s, *preview});
  return entries;
}

/// The SHA-256 of each "images" entry (empty for the others), hashed in
/// parallel.
static std::vector<QByteArray> imageHashes(const std::vector<PackageEntry>& entries) {
  // Sized up front so that each band writes only its own slots and no lock is needed; index i
  // matches entries[i].
  std::vector<QByteArray> hashes(entries.size());
  // One band per entry up to 32: 5 entries give 5 bands, 100 give 32.
  const int bands = int(std::min<std::size_t>(entries.size(), 32));
  forEachBand(entries.size(), bands, [&](int, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      if (entries[i].folder == "images"_L1)
        hashes[i] = ContentHash::of(entries[i].bytes);
    }
  });
  return hashes;
}

ProjectDigest ProjectStore::write(const ProjectSnapshot& snapshot, const QString& packagePath,
                                  const std::optional<QByteArray>& preview,
                                  const WriteOptions& options,
                                  std::optional<PackageUnsyncedError>* unsynced,
                                  QString* writtenPath, QString* keptAside) {
  const std::lock_guard hold(storeLock());
  const std::vector<PackageEntry> entries = encodePackage(snapshot, preview, options.encoders);
  const std::vector<QByteArray> hashes = imageHashes(entries);
  // The digest of the package comes from the bytes written, before the
  // write (a copy it moves aside is stamped with it) as after it, when the
  // files' stamps are known too.
  QByteArray manifestBytes;
  QHash<QString, ProjectDigest::ImageFile> files;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PackageEntry& entry = entries[i];
    if (entry.folder.isEmpty() && entry.name == "manifest.json"_L1) {
      manifestBytes = entry.bytes;
    } else if (entry.folder == "images"_L1) {
      // Only size and hash are known before the write; the full stamp is filled in after it.
      ProjectDigest::ImageFile& file = files[entry.name];
      file.stamp.size = entry.bytes.size();
      file.contentHash = hashes[i];
    }
  }
  PackageWriter writer(options.faults);
  // The map is passed without a move because it is completed after the write and used again for
  // the digest returned.
  writer.writtenDigest = ProjectDigest::of(manifestBytes, files).value;
  writer.forceMoveAside = options.forceMoveAside;
  writer.foldNames = options.foldNames;
  writer.lockWait = options.lockWait;
  writer.mayReplace = options.mayReplace;
  const std::vector<WrittenFile> written =
      writer.write(packagePath, entries, unsynced, writtenPath, keptAside);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].folder == "images"_L1) {
      // written[i] must describe entries[i], as stamps and hashes are paired by position. The
      // file's own stamp replaces the one that held only a size, while contentHash stays as
      // computed before the write.
      ProjectDigest::ImageFile& file = files[entries[i].name];
      file.stamp = written[i].stamp;
      file.settled = written[i].settled;
    }
  }
  return ProjectDigest::of(manifestBytes, std::move(files));
}

} // namespace velmora
