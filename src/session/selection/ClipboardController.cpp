/*
 * Moves pixels and layers between the open document and the pasteboard, and turns copied pixels
 * into new layers. Copying writes to the pasteboard first, then stores a record in `f_.edits`
 * stamped with the change count read after that write. Pasting compares that stamp with the
 * current count: if they are equal, the stored image returns to its origin, otherwise the
 * pasteboard's data or files are decoded and centred. Both routes end in insertImageLayer, as does
 * Layer via Copy, which skips the pasteboard. Commands test their own preconditions again before
 * acting and do not rely on the menu's state.
 */
#include "session/selection/ClipboardController.h"

#include "io/encoders/PNGEncoder.h"
#include "io/import/DroppedItem.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/import/UniformType.h"
#include "model/document/CanvasDocument.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/gif/AnimationMemory.h"
#include "model/layers/LayerHierarchy.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/transform/TransformEdit.h"
#include "platform/Localization.h"
#include "platform/Pasteboard.h"
#include "platform/UserError.h"
#include "render/selection/SelectedPixels.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ParseTrimmedInt.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerChoice.h"
#include "session/layers/LayerCommandsController.h"
#include "session/paint/PixelCommitController.h"
#include "session/paint/PixelFillController.h"
#include "session/selection/SelectionEditController.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace velmora {

namespace {

const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");

/// A selection whose path selects no pixel: empty, or bounds without area.
bool selectsNothing(const DocumentSelection& selection) {
  if (selection.path.isEmpty())
    return true;
  const QRectF bounds = selection.path.boundingRect();
  // A path that is one horizontal line has bounds such as 10 by 0, which isNull lets through and
  // isEmpty catches.
  return bounds.isNull() || bounds.isEmpty();
}

/// `path` names a regular file; a FIFO or device is never opened.
bool isRegularFile(const QString& path) {
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Gives premultiplied RGBA at 4 bytes a pixel, the layout framedPicture's row copy counts on. An
// image already in that format comes back as it is; a failed conversion, which includes a null
// input, throws.
QImage eightBit(const QImage& image) {
  if (image.format() == QImage::Format_RGBA8888_Premultiplied)
    return image;
  QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

/// The whole picture of `still` in 8 bits: the asset, or its frame with the
/// asset at its offset and transparent elsewhere.
QImage framedPicture(const ImageImporter::Still& still) {
  const QImage pixels = eightBit(still.asset.image.image());
  if (still.frame == pixels.size())
    return pixels;
  QImage framed(still.frame, QImage::Format_RGBA8888_Premultiplied);
  if (framed.isNull())
    throw ExportError::render();
  // A QImage made from a size starts with undefined pixels, so the area outside the asset must be
  // cleared.
  framed.fill(Qt::transparent);
  // With an offset of (3, 2), row 0 lands in frame row 2 from byte 12, as each pixel takes 4
  // bytes. Nothing is clipped here: offset plus asset size must stay inside the frame.
  for (int y = 0; y < pixels.height(); ++y)
    std::memcpy(framed.scanLine(still.offset.y() + y) + std::size_t(still.offset.x()) * 4,
                pixels.constScanLine(y), std::size_t(pixels.width()) * 4);
  return framed;
}

} // namespace

// `f_` holds references, so the controllers behind `features` must outlive this object.
ClipboardController::ClipboardController(const Features& features, QObject* parent)
    : QObject(parent), pasteboard(&Pasteboard::shared()), f_(features) {}

void ClipboardController::sound() const {
  if (beep)
    beep();
}

bool ClipboardController::canEdit() const {
  return !f_.opens.transformEdit() && f_.core.canBeginEdit();
}

// No selection gives false: a missing selection means the whole canvas, while a present one
// without area blocks copying.
bool ClipboardController::hasEmptySelection() const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  return document && document->selection && selectsNothing(*document->selection);
}

// ---- Copying ----

bool ClipboardController::canCopySelectedPixels() const {
  const ImageLayer* layer = f_.layers.activeLayer();
  if (!canEdit() || !layer || hasEmptySelection())
    return false;
  const bool mask = f_.layers.isMaskSelected();
  if (layer->isGroup && !mask)
    return false;
  return mask ? layer->mask.has_value() : layer->asset.has_value();
}

// Can hold together with canCopySelectedPixels: an image layer with no selection and its mask not
// targeted satisfies both, and copy() then records pixels and layers.
bool ClipboardController::canCopyLayers() const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  return canEdit() && f_.layers.activeLayer() && document && !document->selection &&
         !f_.layers.isMaskSelected();
}

bool ClipboardController::canCopyMerged() const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!canEdit() || !document || hasEmptySelection())
    return false;
  for (const ImageLayer& layer : document->layers)
    if (layer.asset)
      return true;
  return false;
}

QList<QUuid> ClipboardController::copiedLayerIDs() const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!document)
    return {};
  QSet<QUuid> chosen = f_.layers.selectedLayerIDs();
  if (const std::optional<QUuid>& active = f_.layers.activeLayerID())
    chosen.insert(*active);
  const QSet<QUuid> inside = layerIDsWithDescendants(document->layers, chosen);
  // Walking the document's layers, not the set, keeps the ids in order, since QSet iterates in an
  // arbitrary one.
  QList<QUuid> ids;
  for (const ImageLayer& layer : document->layers)
    if (chosen.contains(layer.id) && !inside.contains(layer.id))
      ids.append(layer.id);
  return ids;
}

std::optional<SelectedPixels> ClipboardController::selectedPixels(const ImageLayer& layer,
                                                                  bool mask) const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!document)
    return std::nullopt;
  if (mask)
    return selectedMaskImage(layer, document->selection, document->width, document->height);
  return selectedPixelsImage(f_.pixels.editablePixels(layer), document->selection, document->width,
                             document->height, false);
}

void ClipboardController::writePixelClipboard(const QImage& image, QPoint origin) {
  // The PNG is made only when some reader asks for it.
  pasteboard->write({{pngType, [image] {
                        // The lambda owns its copy of the image because it can run long after this
                        // method has returned. A failed encode gives the reader empty bytes, so
                        // the exception does not escape into the pasteboard.
                        try {
                          return PNGEncoder::encode(image, 72);
                        } catch (const std::exception&) {
                          return QByteArray();
                        }
                      }}});
  // The count is read after the write so that it names this copy. An earlier count would not match
  // in paste(), and the image would be decoded from PNG and centred instead of returning to
  // `origin`.
  f_.edits.pixelClipboard = PixelClipboard{image, origin, pasteboard->changeCount()};
  f_.edits.copiedLayer.reset();
}

bool ClipboardController::copy() {
  const bool pixels = canCopySelectedPixels();
  const bool layers = canCopyLayers();
  if (!pixels && !layers) {
    sound();
    return false;
  }
  const ImageLayer& active = *f_.layers.activeLayer();
  if (pixels) {
    std::optional<SelectedPixels> copied;
    try {
      copied = selectedPixels(active, f_.layers.isMaskSelected());
    } catch (const UserError& error) {
      f_.feedback.reportError(error.message());
      return false;
    }
    if (!copied) {
      sound();
      return false;
    }
    writePixelClipboard(copied->image, copied->rect.topLeft());
    // Must follow writePixelClipboard, which clears `copiedLayer` and makes the write that this
    // change count has to name.
    if (layers)
      f_.edits.copiedLayer = CopiedLayer{copiedLayerIDs(), pasteboard->changeCount()};
    return true;
  }
  // Reached when there are no pixels to offer, such as for a folder with no selection. The
  // pasteboard carries just the active layer's id, while the list of copied ids stays in
  // `copiedLayer`.
  const QByteArray id = active.id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
  pasteboard->write({{QString::fromLatin1(copiedLayerType), [id] { return id; }}});
  f_.edits.pixelClipboard.reset();
  f_.edits.copiedLayer = CopiedLayer{copiedLayerIDs(), pasteboard->changeCount()};
  return true;
}

void ClipboardController::cut(Done done) {
  const std::optional<CanvasDocument>& document = f_.core.document();
  // Stricter than copy(): requiring a selection rules out its layer branch, so a successful copy()
  // below has put pixels on the pasteboard.
  if (!document || !document->selection || !canCopySelectedPixels()) {
    sound();
    if (done)
      done();
    return;
  }
  // The pixels are cleared only once they are safely on the pasteboard.
  if (!copy()) {
    if (done)
      done();
    return;
  }
  f_.fills.clearSelectedPixels(std::move(done));
}

void ClipboardController::copyMerged() {
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!canCopyMerged() || !document)
    return;
  std::optional<SelectedPixels> merged;
  try {
    merged = mergedSelectionImage(*document, display ? display() : CompositeDisplay{});
  } catch (const UserError& error) {
    f_.feedback.reportError(error.message());
    return;
  }
  if (!merged) {
    sound();
    return;
  }
  writePixelClipboard(merged->image, merged->rect.topLeft());
}

// ---- Pasting ----

QList<QUrl> ClipboardController::pastedImageFileURLs() const {
  const std::optional<UniformType> image =
      UniformType::withIdentifier(QString::fromLatin1(UniformType::image));
  QList<QUrl> kept;
  for (const QUrl& url : pasteboard->urls()) {
    if (!url.isLocalFile())
      continue;
    // Lower case makes `Photo.PNG` and `photo.png` equal. The name alone decides: the file is not
    // opened, and `psd` passes even if the type lookup does not report an image.
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    const std::optional<UniformType> type = UniformType::forExtension(extension);
    if (extension == QLatin1String("psd") || (type && image && type->conformsTo(*image)))
      kept.append(url);
  }
  return kept;
}

bool ClipboardController::canPasteAsNewDocument() const {
  if (f_.core.document() || f_.busy.isProjectBusy() || f_.opens.isImporting())
    return false;
  // Text such as `42` turns the paste down even when image data lies beside it, so this test
  // precedes the image checks.
  if (parseTrimmedInt(pasteboard->text()))
    return false;
  if (!pastedImageFileURLs().isEmpty())
    return true;
  return pasteboard->hasFormat(pngType) || pasteboard->hasFormat(tiffType);
}

void ClipboardController::pasteAsNewDocument(Done done) {
  // Captures `done` by reference, so it may run only on paths that have not moved it; the two
  // imports take `done` over instead.
  const auto finish = [&done] {
    if (done)
      done();
  };
  if (!canPasteAsNewDocument())
    return finish();
  if (const QList<QUrl> urls = pastedImageFileURLs(); !urls.isEmpty())
    return f_.imports.importImages(urls, std::nullopt, std::move(done));
  const bool png = pasteboard->hasFormat(pngType);
  const QByteArray data = pasteboard->data(png ? pngType : tiffType);
  if (data.isEmpty())
    return finish();
  DroppedItem item;
  const QString name = localized("Pasted Image");
  item.representations.append({QString::fromLatin1(png ? UniformType::png : UniformType::tiff),
                               data,
                               name + (png ? QStringLiteral(".png") : QStringLiteral(".tiff"))});
  f_.imports.importDroppedItems({item}, std::nullopt, std::move(done));
}

bool ClipboardController::canPasteImage() const {
  if (!f_.core.document() || !canEdit())
    return false;
  const std::optional<PixelClipboard>& own = f_.edits.pixelClipboard;
  if (own && own->changeCount == pasteboard->changeCount())
    return true;
  for (const QString& type : pasteboard->formats())
    if (type.startsWith(QLatin1String("image/")))
      return true;
  // Looser than foreignImage: a local URL of a text file passes here, and paste() beeps when
  // decoding fails.
  for (const QUrl& url : pasteboard->urls())
    if (url.isLocalFile())
      return true;
  return false;
}

std::optional<QImage> ClipboardController::foreignImage() {
  const CanvasDocument& document = *f_.core.document();
  // Pixels the layers already hold count against the limit: a budget of 100 million with 70
  // million in use leaves 30 million for the picture.
  const std::int64_t budget = documentPixelBudget() - documentImagePixels(document.layers);
  const QString name = localized("Pasted Image");
  try {
    // Picture data first, PNG and TIFF before any other type; then files.
    QStringList types{pngType, tiffType};
    for (const QString& type : pasteboard->formats())
      if (type.startsWith(QLatin1String("image/")) && !types.contains(type))
        types.append(type);
    // The first type with non-empty data decides. If decoding it throws, control leaves the loops,
    // so no later type and no file is tried; empty data moves on to the next type.
    for (const QString& type : std::as_const(types)) {
      if (!pasteboard->hasFormat(type))
        continue;
      const QByteArray data = pasteboard->data(type);
      if (!data.isEmpty())
        return framedPicture(ImageImporter::decodeImageData(data, name, budget));
    }
    for (const QUrl& url : pasteboard->urls()) {
      if (!url.isLocalFile() || !isRegularFile(url.toLocalFile()))
        continue;
      return framedPicture(ImageImporter::shared().decodeImage(url.toLocalFile(), false, budget));
    }
  } catch (const ImageImportError& error) {
    // Too large is explained with a message and returns at once, which skips the beep. Other
    // import errors leave the handler and reach it.
    if (error.errorCase() == ImageImportError::Case::tooLarge) {
      f_.feedback.reportImportError(error.message());
      return std::nullopt;
    }
  } catch (const UserError&) {
  }
  sound();
  return std::nullopt;
}

void ClipboardController::paste() {
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!canPasteImage() || !document)
    return;
  const std::optional<PixelClipboard>& own = f_.edits.pixelClipboard;
  if (own && own->changeCount == pasteboard->changeCount()) {
    insertImageLayer(own->image, own->origin, localized("Paste"));
    return;
  }
  const std::optional<QImage> image = foreignImage();
  if (!image)
    return;
  // Floor rounds the same way on both sides of zero. An 800 wide canvas and a 301 wide picture
  // give 249.5 and so 249; a 100 wide canvas gives -100.5 and so -101, where a plain cast would
  // give -100.
  const int x = int(std::floor((document->width - image->width()) * 0.5));
  const int y = int(std::floor((document->height - image->height()) * 0.5));
  insertImageLayer(*image, QPoint(x, y), localized("Paste"));
}

void ClipboardController::insertImageLayer(const QImage& image, QPoint origin,
                                           const QString& undoName) {
  const std::optional<CanvasDocument>& document = f_.core.document();
  if (!document)
    return;
  ImportedImage asset;
  try {
    // Made first because it can fail: nothing has been inserted yet, so the method can leave with
    // the document unchanged.
    asset.thumbnail = PixelImage(makeThumbnail(image));
  } catch (const UserError&) {
    return;
  }
  const QString name = LayerCommandsController::nextLayerName(document->layers);
  asset.image = PixelImage(image);
  asset.name = name;
  ImageLayer layer = makePixelLayer(asset, origin.x(), origin.y());
  layer.name = name;
  f_.layerCommands.insertPixelLayer(std::move(layer), undoName);
}

// ---- Layer menu ----

QString ClipboardController::duplicateTitle() const {
  const std::optional<CanvasDocument>& document = f_.core.document();
  return document && document->selection ? localized("Layer via Copy")
                                         : localized("Duplicate Layer");
}

// The second test admits layers that give no pixels but can be duplicated whole, such as an active
// folder with no selection.
bool ClipboardController::canDuplicateOrLayerViaCopy() const {
  if (canCopySelectedPixels())
    return true;
  const std::optional<CanvasDocument>& document = f_.core.document();
  return document && !document->selection && canEdit() && f_.layers.activeLayer();
}

void ClipboardController::duplicateOrLayerViaCopy() {
  if (!canDuplicateOrLayerViaCopy()) {
    sound();
    return;
  }
  const std::optional<CanvasDocument>& document = f_.core.document();
  const ImageLayer* active = f_.layers.activeLayer();
  // Whole layers are duplicated here even if the mask is the target; the ids go straight to
  // pasteLayers, with no change count involved.
  if (!document->selection) {
    f_.layerCommands.pasteLayers(copiedLayerIDs(), localized("Duplicate Layer"));
    return;
  }
  // With a selection present, canCopySelectedPixels must have allowed the command, so `active` is
  // not null.
  std::optional<SelectedPixels> copied;
  try {
    copied = selectedPixels(*active, f_.layers.isMaskSelected());
  } catch (const UserError& error) {
    f_.feedback.reportError(error.message());
    return;
  }
  if (!copied) {
    sound();
    return;
  }
  insertImageLayer(eightBit(copied->image), copied->rect.topLeft(), localized("Layer via Copy"));
}

} // namespace velmora
