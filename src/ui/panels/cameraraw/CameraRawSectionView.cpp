/*
 * Builds one section's header and empty body once, then keeps them in step with the panel and the
 * edit through refresh. The buttons change nothing here themselves: each click calls the panel,
 * and the chevron, body, eye and reset button follow at the next refresh. The section decides the
 * title and the expanded state, while its group decides what is previewed, reset and counted as
 * adjusted.
 */
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include "platform/Localization.h"
#include "session/adjustments/FilterEdit.h"
#include "ui/layers/LayerSymbols.h"
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

// The body is created before its column, because the column installs itself as the body's layout
// on construction.
CameraRawSectionView::CameraRawSectionView(CameraRawControls& panel,
                                           CameraRawControls::Section section, bool hasBody,
                                           QWidget* parent)
    : QWidget(parent), panel_(panel), section_(section), hasBody_(hasBody),
      disclosure_(new QToolButton(this)),
      preview_(new CameraRawSymbolButton(QStringLiteral("eye"), QColor(), 14, this)),
      reset_(
          new CameraRawSymbolButton(QStringLiteral("arrow.counterclockwise"), QColor(), 14, this)),
      body_(new QWidget(this)), bodyColumn_(new QVBoxLayout(body_)) {
  const char* english = CameraRawControls::title(section);
  const QString title = localized(english);
  // The untranslated title serves as object name, so a lookup by name works in any language; the
  // localized one is only for display.
  setObjectName(QString::fromUtf8(english));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(6);
  disclosure_->setObjectName(QStringLiteral("disclosure"));
  disclosure_->setAutoRaise(true);
  disclosure_->setFocusPolicy(Qt::NoFocus);
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure_->setIconSize(QSize(12, 12));
  disclosure_->setText(title);
  disclosure_->setAccessibleName(title);
  QFont headline = disclosure_->font();
  headline.setBold(true);
  disclosure_->setFont(headline);
  disclosure_->setEnabled(hasBody);
  connect(disclosure_, &QToolButton::clicked, this,
          [this] { panel_.setExpanded(section_, !panel_.isExpanded(section_)); });
  header->addWidget(disclosure_);
  header->addStretch(1);

  const QColor ink = palette().color(QPalette::WindowText);
  const CameraRawGroup group = CameraRawControls::group(section);
  preview_->setObjectName(QStringLiteral("previewSwitch"));
  preview_->setInk(ink);
  // The group is captured by value, since the click comes long after this constructor's local has
  // gone.
  connect(preview_, &QAbstractButton::clicked, this, [this, group] { panel_.showsSection(group); });
  header->addWidget(preview_);
  reset_->setObjectName(QStringLiteral("resetGroup"));
  reset_->setInk(ink);
  reset_->setToolTip(localized("Reset %1 to its defaults").arg(title));
  reset_->setAccessibleName(localized("Reset %1").arg(title));
  connect(reset_, &QAbstractButton::clicked, this, [this, group] { panel_.resetGroup(group); });
  header->addWidget(reset_);
  column->addLayout(header);

  body_->setObjectName(QStringLiteral("body"));
  bodyColumn_->setContentsMargins(18, 0, 0, 0);
  bodyColumn_->setSpacing(8);
  bodyColumn_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  column->addWidget(body_);
}

// Call after any change to the edit, the settings or the expanded state. Without an edit the group
// counts as shown and reset stays enabled.
void CameraRawSectionView::refresh(const FilterEdit* edit, const CameraRawSettings& settings) {
  const bool expanded = hasBody_ && panel_.isExpanded(section_);
  // The stored state starts out empty, which equals neither true nor false, so the first refresh
  // always sets the icon and the body's visibility, even for a collapsed section.
  if (shownExpanded_ != expanded) {
    shownExpanded_ = expanded;
    disclosure_->setIcon(layerSymbolIcon(expanded ? QStringLiteral("chevron.down")
                                                  : QStringLiteral("chevron.right")));
    body_->setVisible(expanded);
  }
  const CameraRawGroup group = CameraRawControls::group(section_);
  const bool adjusted = CameraRawControls::isAdjusted(group, settings);
  const bool shown = !edit || edit->showsCameraRawGroup(group);
  const QString title = localized(CameraRawControls::title(section_));
  preview_->setSymbol(shown ? QStringLiteral("eye") : QStringLiteral("eye.slash"));
  const QString help =
      (shown ? localized("Hide %1 in the preview") : localized("Show %1 in the preview"))
          .arg(title);
  // The help text carries both the shown state and the title, so comparing it alone also tells
  // whether the accessible name is out of date.
  if (preview_->toolTip() != help) {
    preview_->setToolTip(help);
    preview_->setAccessibleName((shown ? localized("Hide %1") : localized("Show %1")).arg(title));
  }
  // Both buttons go by the settings, not by the preview: a hidden group that is adjusted keeps its
  // eye button and can be shown again.
  preview_->setVisible(adjusted);
  reset_->setVisible(adjusted);
  reset_->setEnabled(!(edit && edit->committing));
}

} // namespace velmora
