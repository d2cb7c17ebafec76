// AdjustmentCache: the canvas composites after adjustment layers, kept while nothing beneath
// changes.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <mutex>
#include <optional>

namespace velmora {

/// An adjustment layer re-renders everything beneath it. For each one the
/// canvas keeps the composite after it, of the part of the view rendered,
/// with the composite signature (CompositeSignature::upTo) it was made
/// from; a later composite whose signature up to that layer is equal and
/// whose region lies inside a kept one starts from a copy of it instead of
/// drawing the layers beneath again. Regions are pixels of the render space
/// at one scale (the signature's frame entry names the scale), so a pan at
/// one zoom reuses what it still shows. The bitmaps count against a byte
/// budget; the entry used longest ago goes first. Safe on any thread.
class AdjustmentCache {
public:
  static constexpr std::int64_t defaultBudgetBytes = 256LL << 20;

  explicit AdjustmentCache(std::int64_t budgetBytes = defaultBudgetBytes);

  struct Hit {
    /// The kept composite and the region of the render space it covers.
    QImage pixels;
    QRect rect;
  };
  /// The kept composite after `layerID` made from `key` whose region
  /// contains `region`; none otherwise or while caching is off.
  std::optional<Hit> find(const QUuid& layerID, const QStringList& key, QRect region);
  /// Keeps `pixels` (premultiplied RGBA8 of `region`'s size) as the
  /// composite after `layerID` made from `key`. Entries of the layer made
  /// from another key, or covering part of `region` only, are dropped.
  void store(const QUuid& layerID, const QStringList& key, QRect region, QImage pixels);
  /// Drops the entries of every layer not in `keeping`.
  void prune(const QSet<QUuid>& keeping);
  void clear();

  /// When off, the cache is neither read nor written nor pruned.
  void setEnabled(bool enabled);
  bool isEnabled() const;

  /// For inspection: how many composites were kept and found since creation,
  /// the entries and bytes held now.
  int storeCount() const;
  int hitCount() const;
  qsizetype entryCount() const;
  std::int64_t cachedBytes() const;

private:
  struct Entry {
    QUuid layerID;
    QStringList key;
    QRect rect;
    QImage pixels;
    std::uint64_t lastUse = 0;
  };
  void trim();

  const std::int64_t budgetBytes_;
  mutable std::mutex lock_;
  QList<Entry> entries_;
  std::uint64_t clock_ = 0;
  bool enabled_ = true;
  int stores_ = 0;
  int hits_ = 0;
};

} // namespace velmora
