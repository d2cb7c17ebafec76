#include "ui/options/OptionBarFrame.h"

#include "ui/chrome/SegmentedPicker.h"
#include "ui/chrome/SidewaysOverflowArrows.h"
#include "ui/options/OptionBarFonts.h"
#include "ui/options/OptionRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace velmora {

OptionBarFrame::OptionBarFrame(QWidget& bar, const QString& name)
    : title_(new QLabel(&bar)), items_(new QWidget), row_(new QHBoxLayout(items_)),
      bar_(new QHBoxLayout(&bar)) {
  bar.setFont(optionBarFont());
  bar.setFixedHeight(OptionRow::rowHeight);
  bar.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  bar_->setContentsMargins(18, 0, 18, 0);
  bar_->setSpacing(12);
  title_->setObjectName(name + QStringLiteral("Title"));
  title_->setFont(optionTitleFont());
  bar_->addWidget(title_);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(12);
  // The row scrolls sideways, without scroll bars, when the bar is too
  // narrow for it: it never gets narrower than it wants to be, so its items
  // keep their widths.
  items_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  items_->setAutoFillBackground(false);
  auto* scroll = new QScrollArea(&bar);
  scroll->setObjectName(name + QStringLiteral("Items"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(items_);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setFixedHeight(OptionRow::rowHeight);
  // Arrows at a cut-off end bring the items beyond the window's edge in.
  SidewaysOverflowArrows::attach(*scroll);
  bar_->addWidget(scroll, 1);
}

void OptionBarFrame::add(QWidget* item) const {
  row_->addWidget(item);
}

QButtonGroup* OptionBarFrame::addSegments(const char* name, const QStringList& titles,
                                          const QString& help, const bool& refreshing,
                                          std::function<void(int)> chosen) const {
  auto* picker = new SegmentedPicker(titles, items_);
  picker->setObjectName(QString::fromLatin1(name));
  picker->setToolTip(help);
  QObject::connect(&picker->group(), &QButtonGroup::idClicked, picker,
                   [&refreshing, chosen = std::move(chosen)](int id) {
                     if (!refreshing)
                       chosen(id);
                   });
  add(picker);
  return &picker->group();
}

} // namespace velmora
