// PSDHeavyFiles: small Photoshop files that ask for far more work than their bytes hold.
#pragma once

#include "support/PSDTestFile.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

namespace velmora::testing {

/// `layers` layers of 20,000 × 10,000 pixels without a single channel, on a
/// canvas of 30,000 × 6,666.
PSDTestFile psdChannellessLayersFile(int layers);

/// `layers` text layers whose boxes are `side` pixels square, on a canvas of
/// `canvasWidth` × `canvasHeight`.
PSDTestFile psdTextBoxesFile(int layers, double side, int canvasWidth = 1000,
                             int canvasHeight = 1000);

/// `layers` layers without pixels whose vector masks are stroked `strokeWidth`
/// pixels wide, each path zigzagging through `knots` knots across a canvas
/// of `canvasWidth` × `canvasHeight` (square when no height is given).
PSDTestFile psdStrokedMasksFile(int layers, int knots, double strokeWidth, int canvasWidth,
                                int canvasHeight = 0);

/// `layers` layers without pixels whose vector masks are stroked `strokeWidth`
/// pixels wide along one open path through `anchors` (fractions of the
/// canvas, up to ±127), on a canvas of `canvasWidth` × `canvasHeight`.
PSDTestFile psdStrokedPathFile(int layers, const std::vector<std::pair<double, double>>& anchors,
                               double strokeWidth, int canvasWidth, int canvasHeight);

/// One layer without pixels holding a live rectangle shape of `rect`
/// (document pixels) in pure red, as Photoshop writes one: its path of four
/// sharp corners, its fill colour and its origination, on a canvas of
/// `canvasWidth` × `canvasHeight`.
PSDTestFile psdLiveRectangleFile(const QRectF& rect, int canvasWidth, int canvasHeight);

/// `layers` layers of `layerWidth` × `layerHeight` pixels at the canvas's
/// corner (no pixels when either is 0), each with a user mask of `maskWidth`
/// × `maskHeight` there, every channel PackBits rows of the fewest bytes,
/// on a canvas of `canvasWidth` × `canvasHeight`.
PSDTestFile psdMaskedLayersFile(int layers, int layerWidth, int layerHeight, int maskWidth,
                                int maskHeight, int canvasWidth = 30000, int canvasHeight = 6666);

/// `artboards` artboards of 1,000 × 1,000 side by side, the first holding
/// `nestedGroups` groups each inside the one before, the innermost holding
/// one small layer.
PSDTestFile psdNestedArtboardsFile(int artboards, int nestedGroups);

/// One text layer whose engine data holds `numbers` numbers in its style run array.
PSDTestFile psdLongRunArrayFile(int numbers);

/// One layer of `width` × `height` covering the canvas, its four channels
/// PackBits rows of the fewest bytes (runs of 128).
PSDTestFile psdPackBitsCanvasFile(int width, int height);

/// A CMYK document of `width` × `height` with one layer covering it, its
/// cyan, magenta, yellow, black and transparency channels PackBits rows of
/// the fewest bytes, and `profile` (an ICC profile, none when empty) embedded.
PSDTestFile psdCMYKCanvasFile(int width, int height, const QByteArray& profile = {});

/// A type tool block ("TySh") of `content` in a box of `boxWidth` × `boxHeight`
/// at (left, top) (a point text when the box is empty), with `engineData`.
QByteArray psdTypeToolBlock(const QString& content, double left, double top, double boxWidth,
                            double boxHeight, const QByteArray& engineData);

/// An artboard block ("artb") of the rectangle.
QByteArray psdArtboardBlock(double left, double top, double right, double bottom);

/// A path block ("vmsk") of one subpath, open unless `closed`, through
/// `anchors` (document fractions).
QByteArray psdPathBlock(const std::vector<std::pair<double, double>>& anchors, bool closed = false);

/// A stroke block ("vstk"): stroke on, fill off, black, `width` pixels.
QByteArray psdStrokeBlock(double width);

/// The section divider block ("lsct") of `type` (1 open folder, 3 its end).
QByteArray psdSectionBlock(std::uint32_t type);

} // namespace velmora::testing
