// LayerList: a document's layers, each shared between copies until edited.
#pragma once

#include "model/layers/ImageLayer.h"

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace velmora {

/// A list of layers, index 0 at the bottom, that copies like a QList but
/// holds every layer through its own implicitly shared handle: a copy of the
/// list shares each layer, and editing one layer of a copy copies that layer
/// and the list of handles, never the other layers. Reading is as with a
/// const QList (`[]`, `at`, iteration all give const references, also on a
/// non-const list, so reading never copies a layer); writing goes through
/// `edit`, `replace` and the list operations. Equality is element-wise,
/// taking a shared layer as equal without comparing it.
///
/// Like QList, const access may run on several threads at once; a list that
/// is written is used by one thread.
class LayerList {
  struct Node : QSharedData {
    explicit Node(const ImageLayer& value) : layer(value) {}
    explicit Node(ImageLayer&& value) : layer(std::move(value)) {}
    ImageLayer layer;
  };
  using Handle = QSharedDataPointer<Node>;
  using Handles = QList<Handle>;

public:
  /// Iterates the layers as const references.
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = ImageLayer;
    using difference_type = qsizetype;
    using pointer = const ImageLayer*;
    using reference = const ImageLayer&;

    const_iterator() = default;

    reference operator*() const { return (*it_)->layer; }
    pointer operator->() const { return &(*it_)->layer; }
    reference operator[](difference_type n) const { return it_[n]->layer; }

    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator& operator--() {
      --it_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(it_--); }
    const_iterator& operator+=(difference_type n) {
      it_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      it_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.it_ - b.it_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.it_ == b.it_;
    }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
      return (a.it_ - b.it_) <=> 0;
    }

  private:
    friend class LayerList;
    explicit const_iterator(Handles::const_iterator it) : it_(it) {}
    Handles::const_iterator it_{};
  };

  using value_type = ImageLayer;
  using size_type = qsizetype;
  using difference_type = qsizetype;
  using const_reference = const ImageLayer&;
  using reference = const ImageLayer&;
  /// Iteration never hands out a writable layer; see `edit`.
  using iterator = const_iterator;

  LayerList() = default;
  LayerList(std::initializer_list<ImageLayer> layers);
  template <std::input_iterator It> LayerList(It first, It last) {
    for (; first != last; ++first)
      append(*first);
  }

  qsizetype size() const { return items_.size(); }
  qsizetype count() const { return items_.size(); }
  qsizetype length() const { return items_.size(); }
  bool isEmpty() const { return items_.isEmpty(); }
  bool empty() const { return items_.isEmpty(); }

  const ImageLayer& at(qsizetype i) const { return items_.at(i)->layer; }
  const ImageLayer& operator[](qsizetype i) const { return items_.at(i)->layer; }
  const ImageLayer& first() const { return items_.first()->layer; }
  const ImageLayer& last() const { return items_.last()->layer; }
  const ImageLayer& constFirst() const { return first(); }
  const ImageLayer& constLast() const { return last(); }
  const ImageLayer& front() const { return first(); }
  const ImageLayer& back() const { return last(); }

  const_iterator begin() const { return const_iterator(items_.cbegin()); }
  const_iterator end() const { return const_iterator(items_.cend()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_iterator constBegin() const { return begin(); }
  const_iterator constEnd() const { return end(); }

  /// The layer at `i` to change in place; copies it first when another list
  /// shares it, leaving the other layers shared.
  ImageLayer& edit(qsizetype i) { return items_[i]->layer; }
  ImageLayer& editLast() { return edit(size() - 1); }
  void replace(qsizetype i, const ImageLayer& layer) { items_[i] = Handle(new Node(layer)); }
  void replace(qsizetype i, ImageLayer&& layer) { items_[i] = Handle(new Node(std::move(layer))); }

  void append(const ImageLayer& layer) { items_.append(Handle(new Node(layer))); }
  void append(ImageLayer&& layer) { items_.append(Handle(new Node(std::move(layer)))); }
  void append(const LayerList& other) { items_.append(other.items_); }
  /// Appends the layer at `i` of `other`, shared with it rather than copied.
  void appendSharedFrom(const LayerList& other, qsizetype i) { items_.append(other.items_.at(i)); }
  void push_back(const ImageLayer& layer) { append(layer); }
  void push_back(ImageLayer&& layer) { append(std::move(layer)); }
  void prepend(const ImageLayer& layer) { items_.prepend(Handle(new Node(layer))); }
  void prepend(ImageLayer&& layer) { items_.prepend(Handle(new Node(std::move(layer)))); }
  void insert(qsizetype i, const ImageLayer& layer) { items_.insert(i, Handle(new Node(layer))); }
  void insert(qsizetype i, ImageLayer&& layer) {
    items_.insert(i, Handle(new Node(std::move(layer))));
  }
  LayerList& operator+=(const ImageLayer& layer) {
    append(layer);
    return *this;
  }
  LayerList& operator+=(const LayerList& other) {
    append(other);
    return *this;
  }
  LayerList& operator<<(const ImageLayer& layer) { return *this += layer; }
  LayerList& operator<<(const LayerList& other) { return *this += other; }
  friend LayerList operator+(LayerList a, const LayerList& b) { return a += b; }

  void removeAt(qsizetype i) { items_.removeAt(i); }
  void remove(qsizetype i, qsizetype n = 1) { items_.remove(i, n); }
  void removeFirst() { items_.removeFirst(); }
  void removeLast() { items_.removeLast(); }
  ImageLayer takeAt(qsizetype i);
  ImageLayer takeFirst() { return takeAt(0); }
  ImageLayer takeLast() { return takeAt(size() - 1); }
  const_iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  const_iterator erase(const_iterator first, const_iterator last);
  /// Removes the layers for which `pred(layer)` holds; returns how many.
  template <typename Pred> qsizetype removeIf(Pred pred) {
    return items_.removeIf([&](const Handle& h) { return pred(std::as_const(h)->layer); });
  }
  void clear() { items_.clear(); }
  void reserve(qsizetype n) { items_.reserve(n); }
  void squeeze() { items_.squeeze(); }
  void move(qsizetype from, qsizetype to) { items_.move(from, to); }
  void swapItemsAt(qsizetype i, qsizetype j) { items_.swapItemsAt(i, j); }

  LayerList mid(qsizetype pos, qsizetype length = -1) const;
  /// The layers at `indices`, in that order, each shared with this list
  /// (no layer is copied). Every index must be valid.
  LayerList picked(const QList<qsizetype>& indices) const;
  LayerList sliced(qsizetype pos) const { return mid(pos); }
  LayerList sliced(qsizetype pos, qsizetype n) const { return mid(pos, n); }

  /// Whether both lists hold the very same handles storage (a plain copy
  /// that neither side changed since).
  bool isSharedWith(const LayerList& other) const { return items_.isSharedWith(other.items_); }
  /// Whether the layer at `i` and the layer at `j` of `other` are one shared
  /// layer (then they are equal without being compared).
  bool sharesLayer(qsizetype i, const LayerList& other, qsizetype j) const {
    return items_.at(i) == other.items_.at(j);
  }

  friend bool operator==(const LayerList& a, const LayerList& b);

private:
  Handles items_;
};

} // namespace velmora
