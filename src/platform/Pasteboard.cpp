/*
 * Gives one set of reads and writes over either the system clipboard or content held in memory, as
 * fixed by the constructor. This program's writes pass through install, which counts them at once
 * and remembers the object, so that the clipboard's own signal does not count them again. Changes
 * from elsewhere are counted when that signal arrives. Reads go through current and treat absent
 * content as empty.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>

namespace velmora {

/// Content whose bytes are made when a reader first asks for them.
class Pasteboard::LazyData : public QMimeData {
public:
  explicit LazyData(QList<Representation> representations)
      : representations_(std::move(representations)) {}

  QStringList formats() const override {
    QStringList types;
    for (const Representation& each : representations_)
      types.append(each.mimeType);
    return types;
  }
  // Answers from the type names alone, so asking what is offered makes no bytes.
  bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
  QVariant retrieveData(const QString& mimeType, QMetaType) const override {
    if (const auto made = made_.constFind(mimeType); made != made_.cend())
      return *made;
    // When two representations share a type, the first one wins.
    for (const Representation& each : representations_)
      if (each.mimeType == mimeType) {
        const QByteArray bytes = each.bytes ? each.bytes() : QByteArray();
        // Empty bytes are kept too, so a maker that yields nothing is still not called again.
        made_.insert(mimeType, bytes);
        return bytes;
      }
    return {};
  }

private:
  QList<Representation> representations_;
  mutable QHash<QString, QByteArray> made_;
};

Pasteboard& Pasteboard::shared() {
  // Never deleted, so no destructor touches the clipboard during shutdown.
  static Pasteboard* const pasteboard = [] {
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath") || !QGuiApplication::clipboard())
      return new Pasteboard;
    return new Pasteboard(*QGuiApplication::clipboard());
  }();
  return *pasteboard;
}

Pasteboard::Pasteboard() : memory_(std::make_unique<QMimeData>()) {}

Pasteboard::Pasteboard(QClipboard& clipboard) : clipboard_(&clipboard) {
  connect(clipboard_, &QClipboard::dataChanged, this, [this] {
    // Our own write was counted when it was made.
    if (installed_ && clipboard_->mimeData() == installed_)
      return;
    // Forgetting the old pointer matters: a later object could be allocated at the same address
    // and pass for our own write.
    installed_ = nullptr;
    noteChange();
  });
}

// Defined here because destroying memory_ needs the complete QMimeData, which the header only
// declares.
Pasteboard::~Pasteboard() = default;

const QMimeData* Pasteboard::current() const {
  return clipboard_ ? clipboard_->mimeData() : memory_.get();
}

void Pasteboard::install(QMimeData* data) {
  if (clipboard_) {
    // Set before the hand-over, since dataChanged can fire inside setMimeData and its handler
    // compares against this pointer.
    installed_ = data;
    // The clipboard takes the content over.
    clipboard_->setMimeData(data);
  } else {
    memory_.reset(data);
  }
  // Comes last, so listeners of changed already read the new content.
  noteChange();
}

void Pasteboard::noteChange() {
  ++changeCount_;
  emit changed();
}

void Pasteboard::clear() {
  install(new QMimeData);
}

void Pasteboard::write(QList<Representation> representations) {
  install(new LazyData(std::move(representations)));
}

void Pasteboard::writeForeign(QMimeData* data) {
  if (clipboard_) {
    // With no remembered object the signal handler takes this for a foreign change and counts it.
    // Calling noteChange here as well would count it twice.
    installed_ = nullptr;
    clipboard_->setMimeData(data);
    return;
  }
  memory_.reset(data);
  noteChange();
}

QStringList Pasteboard::formats() const {
  const QMimeData* data = current();
  return data ? data->formats() : QStringList();
}

bool Pasteboard::hasFormat(const QString& mimeType) const {
  const QMimeData* data = current();
  return data && data->hasFormat(mimeType);
}

QByteArray Pasteboard::data(const QString& mimeType) const {
  const QMimeData* data = current();
  return data && data->hasFormat(mimeType) ? data->data(mimeType) : QByteArray();
}

QString Pasteboard::text() const {
  const QMimeData* data = current();
  return data && data->hasText() ? data->text() : QString();
}

QList<QUrl> Pasteboard::urls() const {
  const QMimeData* data = current();
  return data && data->hasUrls() ? data->urls() : QList<QUrl>();
}

} // namespace velmora
