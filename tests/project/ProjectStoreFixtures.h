// Snapshots and package folders for the project store tests.
#pragma once

#include "io/gif/GIFDecoder.h"
#include "model/project/ProjectSnapshot.h"
#include "project/ProjectStore.h"

#include "../support/GIFTestFile.h"
#include "../support/PixelTestImages.h"
#include "../support/ProjectFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

/// An opaque 8-bit asset whose pixels depend on `seed`.
inline ImportedImage opaqueAsset(int w, int h, int seed, const QString& name) {
  const QImage image = eightBitImage(w, h, [seed](int x, int y) {
    return Pixel8{std::uint8_t(x * 40 + seed), std::uint8_t(y * 50), std::uint8_t(seed * 3), 255};
  });
  return {PixelImage(image), PixelImage(image), name, nullptr, std::nullopt};
}

/// A 16-bit opaque asset with a deep image.
inline ImportedImage sixteenBitAsset(int w, int h, const QString& name) {
  return ImportedImage::fromDeepImage(
      sixteenBitImage(w, h,
                      [](int x, int y) {
                        return Pixel16{std::uint16_t(x * 1001 + 7), std::uint16_t(y * 3003 + 1),
                                       std::uint16_t(x * y * 99), 65535};
                      }),
      name);
}

/// An opaque half-float asset with colour above 1 (kept as a half-float deep image).
inline ImportedImage floatAsset(int w, int h, const QString& name) {
  QImage image(w, h, QImage::Format_RGBA32FPx4_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<float*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      row[4 * x] = 1.5f + 0.25f * float(x);
      row[4 * x + 1] = 0.5f;
      row[4 * x + 2] = 0.125f * float(y);
      row[4 * x + 3] = 1;
    }
  }
  return normalizeDeepImage(image, name);
}

inline ImportedImage greyMaskAsset(int w, int h) {
  QImage grey(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grey.scanLine(y)[x] = std::uint8_t(x * 60 + y);
  return {PixelImage(grey), PixelImage(grey), QStringLiteral("Mask"), nullptr, std::nullopt};
}

/// The snapshot of everyKindManifest(): 8-bit, 16-bit, half-float (".exr")
/// and GIF layers, a mask and an edited GIF frame.
inline ProjectSnapshot everyKindSnapshot() {
  ProjectSnapshot s;
  s.manifest = everyKindManifest();
  ProjectLayerRecord& floating = s.manifest.layers[5];
  floating.imageFile = uuidText(floating.id) + QStringLiteral(".exr");
  s.images.insert(projectID(2), opaqueAsset(4, 4, 1, QStringLiteral("Masked")));
  s.images.insert(projectID(3), opaqueAsset(4, 4, 2, QStringLiteral("Text")));
  s.images.insert(projectID(4), sixteenBitAsset(4, 4, QStringLiteral("Line")));
  s.images.insert(projectID(6), floatAsset(3, 2, QStringLiteral("Effects")));
  s.masks.insert(projectID(2), greyMaskAsset(4, 4));

  std::vector<testing::GIFTestFrame> frames;
  for (int i = 0; i < 3; ++i)
    frames.push_back(testing::solidGIFFrame({0, 0, 2, 1}, static_cast<unsigned char>(i)));
  GIFAnimation animation;
  animation.source = decodeGIF(testing::makeGIF(2, 1, testing::basicGIFPalette(), frames));
  const ProjectGIFRecord& gif = *s.manifest.layers[6].gif;
  animation.selectedFrameIndex = gif.selectedFrameIndex;
  animation.deletedFrameIndices = {1};
  animation.frameOrder = gif.frameOrder;
  animation.timing = gif.timing->frameTiming();
  animation.framePixels[2] = opaqueAsset(2, 1, 9, QStringLiteral("Animation"));
  s.images.insert(projectID(7), opaqueAsset(2, 1, 4, QStringLiteral("Animation")));
  s.animations.insert(projectID(7), animation);
  return s;
}

/// A small snapshot: one 8-bit layer named `name`.
inline ProjectSnapshot oneLayerSnapshot(const QString& name, int seed = 1) {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.layers.append(pixelRecord(projectID(1), name));
  s.images.insert(projectID(1), opaqueAsset(4, 4, seed, name));
  return s;
}

/// Every entry under `root`, by relative path: a file's bytes, "<folder>"
/// or "-> target" for a link.
inline std::map<QString, QByteArray> treeOf(const QString& root) {
  std::map<QString, QByteArray> tree;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString relative = QDir(root).relativeFilePath(path);
    if (info.isSymLink()) {
      tree[relative] = "-> " + info.symLinkTarget().toUtf8();
    } else if (info.isDir()) {
      tree[relative] = "<folder>";
    } else {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      tree[relative] = file.readAll();
    }
  }
  return tree;
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

/// The id of a process that has ended (and was waited for).
inline pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

} // namespace velmora::test
