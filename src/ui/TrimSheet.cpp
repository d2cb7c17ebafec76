/*
 * Builds the form for a trim: one background choice, four sides and the answer buttons. chosen()
 * reads the widgets back into options and gives none while no side is ticked; the same result
 * switches the OK button and, in the base class, decides whether accepting may close the sheet.
 */
#include "ui/TrimSheet.h"

#include "platform/Localization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

TrimSheet::TrimSheet(const TrimOptions& start, Finish finish, QWidget* parent)
    : SheetDialog(std::move(finish), parent) {
  setObjectName(QStringLiteral("trimSheet"));
  QVBoxLayout* column = addTitledColumn(localized("Trim"), 320, 18);

  auto* basedOnSection = new QVBoxLayout;
  basedOnSection->setSpacing(8);
  auto* basedOnTitle = new QLabel(localized("Based On"), this);
  useHeadlineFont(basedOnTitle);
  basedOnSection->addWidget(basedOnTitle);
  basedOn_ = new QButtonGroup(this);
  const auto& cases = allTrimBasedOn();
  static const char* const caseNames[] = {"transparentPixels", "topLeftPixelColor",
                                          "bottomRightPixelColor"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto* choice =
        new QRadioButton(localized(trimBasedOnTitle(cases[i]).toUtf8().constData()), this);
    // The index is capped, so a fourth case would reuse the last name instead of reading past the
    // array.
    choice->setObjectName(QString::fromLatin1(caseNames[std::min(i, std::size_t(2))]));
    choice->setChecked(cases[i] == start.basedOn);
    // The id is the position in allTrimBasedOn(), which chosen() uses to look the case up again.
    basedOn_->addButton(choice, int(i));
    basedOnSection->addWidget(choice);
  }
  column->addLayout(basedOnSection);
  addDivider(column);

  auto* edgeSection = new QVBoxLayout;
  edgeSection->setSpacing(8);
  auto* edgeTitle = new QLabel(localized("Trim Away"), this);
  useHeadlineFont(edgeTitle);
  edgeSection->addWidget(edgeTitle);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(8);
  // The order here, in on and in chosen() has to agree. The untranslated name also gives the
  // object name, which stays the same in every language.
  const char* const names[] = {VELMORA_TR_NOOP("Top"), VELMORA_TR_NOOP("Bottom"),
                               VELMORA_TR_NOOP("Left"), VELMORA_TR_NOOP("Right")};
  const bool on[] = {start.top, start.bottom, start.left, start.right};
  for (std::size_t i = 0; i < sides_.size(); ++i) {
    sides_[i] = new QCheckBox(localized(names[i]), this);
    sides_[i]->setObjectName(QString::fromLatin1(names[i]).toLower());
    sides_[i]->setChecked(on[i]);
    // Two per line: Top and Bottom in columns 0 and 1 of row 0, Left and Right in row 1.
    grid->addWidget(sides_[i], int(i / 2), int(i % 2), Qt::AlignLeft);
  }
  grid->setColumnStretch(2, 1);
  edgeSection->addLayout(grid);
  column->addLayout(edgeSection);
  addDivider(column);

  ok_ = addAnswerButtons(column, localized("OK"), QStringLiteral("ok"));
  const auto updateOK = [this] { ok_->setEnabled(chosen().has_value()); };
  for (QCheckBox* side : sides_)
    connect(side, &QCheckBox::toggled, this, updateOK);
  // No toggle has been signalled yet, so a start without sides needs this call to disable OK.
  updateOK();
}

std::optional<TrimOptions> TrimSheet::chosen() const {
  TrimOptions options;
  // checkedId() is -1 when no button is checked; that becomes 0, the first case.
  options.basedOn = allTrimBasedOn()[std::size_t(std::max(basedOn_->checkedId(), 0))];
  options.top = sides_[0]->isChecked();
  options.bottom = sides_[1]->isChecked();
  options.left = sides_[2]->isChecked();
  options.right = sides_[3]->isChecked();
  options.tolerance = 0;
  if (!options.top && !options.bottom && !options.left && !options.right)
    return std::nullopt;
  return options;
}

} // namespace velmora
