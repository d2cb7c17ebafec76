// Pasteboard: the one clipboard the program copies to and pastes from.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QClipboard;
class QMimeData;

namespace velmora {

/// The process's clipboard with a change count: the count rises with every
/// write of this program and with every change another program makes, so a
/// copy can later tell whether the clipboard still holds what it wrote.
/// Content is written as representations whose bytes are made only when a
/// reader asks for them (a picture is encoded only when pasted somewhere).
/// Main thread only.
class Pasteboard : public QObject {
  Q_OBJECT

public:
  /// One type of a write: its MIME type and the maker of its bytes, called
  /// at most once, on the main thread, when a reader asks.
  struct Representation {
    QString mimeType;
    std::function<QByteArray()> bytes;
  };

  /// The pasteboard of the process, made on first use: the system clipboard,
  /// or a pasteboard of its own when the environment says the program runs
  /// under a test harness ("XCTestConfigurationFilePath" is set).
  static Pasteboard& shared();

  /// A pasteboard kept in memory, seen by no other program.
  Pasteboard();
  /// A pasteboard over the system clipboard `clipboard`.
  explicit Pasteboard(QClipboard& clipboard);
  ~Pasteboard() override;

  int changeCount() const { return changeCount_; }
  /// Empties the pasteboard; the count rises.
  void clear();
  /// Replaces the content with `representations`; the count rises once.
  void write(QList<Representation> representations);
  /// Replaces the content with `data` as another program would: the count
  /// rises. For tests and for drops that stand for a paste.
  void writeForeign(QMimeData* data);

  /// The MIME types offered, in the offering program's order.
  QStringList formats() const;
  bool hasFormat(const QString& mimeType) const;
  /// The bytes of `mimeType`; empty when not offered.
  QByteArray data(const QString& mimeType) const;
  /// The plain text offered; empty when none.
  QString text() const;
  /// The URLs offered ("text/uri-list").
  QList<QUrl> urls() const;

signals:
  void changed();

private:
  class LazyData;

  const QMimeData* current() const;
  void install(QMimeData* data);
  void noteChange();

  QClipboard* clipboard_ = nullptr;
  /// The content of an in-memory pasteboard.
  std::unique_ptr<QMimeData> memory_;
  /// The content this program last put on the system clipboard (owned by it).
  const QMimeData* installed_ = nullptr;
  int changeCount_ = 0;
};

} // namespace velmora
