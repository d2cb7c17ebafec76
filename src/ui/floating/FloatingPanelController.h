// FloatingPanelController: one floating utility panel beside the editor window, and where it goes.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

/// Where a presentation puts the panel.
enum class FloatingPanelPlacement {
  /// Free-floating: kept where it is while visible, else at the position
  /// remembered under its key, else astride the canvas's right edge.
  automatic,
  /// 440 points wide along the host window's right edge, its full height,
  /// following the host's moves and resizes; while it shows, the host's
  /// contents make way for it (the window's right contents margin), so the
  /// panel stands beside them rather than over them.
  dockedToMainWindowRight,
};

/// Owns one titled, closable tool window (found among the application's
/// windows by its object name, `name`) that hosts a widget beside the host
/// window. The panel is made on the first presentation and reused after.
/// Free-floating panels reopen where the last panel of the same position key
/// was left (in memory only, for the life of the process), kept on a screen;
/// a close by the user runs `onClose` once, `dismiss` never does. Main
/// thread only.
class FloatingPanelController : public QObject {
  Q_OBJECT

public:
  /// A remembered place: the panel's top-right corner when it lay right of
  /// its screen's centre, else its top-left corner, in screen coordinates.
  struct Position {
    QPointF corner;
    bool right = false;
    bool operator==(const Position&) const = default;
  };

  static constexpr double dockedWidth = 440;

  /// `host` is the window the panel belongs to and is placed against; an
  /// absent position key means `name`.
  FloatingPanelController(QString name, QWidget* host, std::optional<QString> positionKey = {},
                          QObject* parent = nullptr);
  /// A panel without a window of its own, placed against the active window.
  explicit FloatingPanelController(QString name, QObject* parent = nullptr);
  ~FloatingPanelController() override;

  const QString& name() const { return name_; }
  const QString& positionKey() const { return positionKey_; }
  /// The owner's reaction to a close by the user.
  std::function<void()> onClose;
  /// The panel; null before the first presentation.
  QWidget* panel() const { return panel_.data(); }
  FloatingPanelPlacement placement() const { return placement_; }
  /// The widget shown; null before the first presentation.
  QWidget* content() const { return content_.data(); }
  bool isVisible() const;

  /// Shows `content` (taking it over) under `title` with `placement`.
  void present(QWidget* content, const QString& title,
               FloatingPanelPlacement placement = FloatingPanelPlacement::automatic);
  /// Hides a visible panel without running `onClose`.
  void dismiss();
  /// Gives a visible panel named `identifier` the keyboard focus.
  static void focusPanel(const QString& identifier);

  /// The positions remembered by key, shared by every controller.
  static QHash<QString, Position>& rememberedPanelPositions();
  /// The place to remember for a panel of `frame` on a screen whose visible
  /// area is `screen` (the frame itself without a screen).
  static Position positionOf(const QRectF& frame, std::optional<QRectF> screen);
  /// The frame of a panel `size` big put back at `position`.
  static QRectF frameAt(const Position& position, QSizeF size);
  /// `frame`'s origin moved inside the visible area of the screen it meets
  /// most (the first of `screens` on ties or when it meets none; `fallback`
  /// without screens; unchanged without either). A frame larger than the
  /// area keeps its right and top edges on the area's.
  static QPointF clampedOrigin(const QRectF& frame, const QList<QRectF>& screens,
                               std::optional<QRectF> fallback);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void makePanel();
  QWidget* hostWindow() const;
  /// The canvas of `host` on the screen; the host's frame without one.
  QRectF canvasScreenRect(QWidget& host) const;
  void rememberPosition();
  void observeHostFrame();
  void dockToHostWindow();
  void removeFrameObservers();
  /// Gives the docked panel's room back to the host, or takes it while a
  /// docked panel shows.
  void followDockedRoom();
  /// Puts the panel's frame at `frame`, in screen coordinates.
  void setPanelFrame(const QRectF& frame);
  QRectF panelFrame() const;

  QString name_;
  QString positionKey_;
  QPointer<QWidget> host_;
  QPointer<QWidget> panel_;
  QPointer<QWidget> content_;
  bool dismissing_ = false;
  FloatingPanelPlacement placement_ = FloatingPanelPlacement::automatic;
  QPointer<QWidget> dockedWindow_;
  /// The host whose contents make way for the docked panel, and the right
  /// margin they had before.
  QPointer<QWidget> roomHost_;
  int roomHostMargin_ = 0;
};

} // namespace velmora
