// JPEGScanCoverage: whether the data of a JPEG file's scans codes the blocks
// its frame header declares.
#pragma once

#include <QByteArray>

namespace velmora {

/// What decoding the entropy-coded data of every scan of a JPEG file finds
/// (jpegScanCoverage).
enum class JPEGScanCoverage {
  /// Each scan's data codes its blocks, or runs out within the picture's
  /// last row of blocks, as a picture short of a few bits does.
  everyBlock,
  /// A scan's data runs out before its last row of blocks: libjpeg would
  /// read on with zeros and make a picture of what no data holds.
  runsOut,
  /// Data no encoder writes: an arithmetic code that stands for no value,
  /// scans libjpeg refuses, or more scans than any picture needs.
  damaged,
};

/// Decodes the entropy-coded data of the scans of `file`, a JPEG file whose
/// header libjpeg has read, as libjpeg would (Huffman or arithmetic,
/// sequential or progressive, restart intervals resynchronised as libjpeg
/// does) without keeping a coefficient: memory stays a few kilobytes, and
/// for a progressive file eight bytes a block the data has reached, which
/// the later scans need to know which coefficients earlier ones made
/// nonzero. Work follows the blocks the scans visit, at most 64 times the
/// blocks of the picture.
///
/// Huffman data runs out where a code needs bits past the marker that ends
/// it. Arithmetic data never does in libjpeg, which reads zeros past its end
/// and makes values of them; a real coder's output ends in zeros it leaves
/// out only where what remains to be coded needs no more bits (the decoder's
/// code register is zero: every decision takes the lower interval, as a flat
/// picture's do), so arithmetic data runs out where more than 16 zero bytes
/// have been read past its end while that register is not zero.
JPEGScanCoverage jpegScanCoverage(const QByteArray& file);

} // namespace velmora
