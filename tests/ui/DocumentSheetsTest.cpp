#include "ui/CanvasSizeSheet.h"
#include "ui/DecimalField.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"
#include "ui/TrimSheet.h"

#include "model/CanvasDocument.h"
#include "session/EditorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// What a sheet answered, and how often.
template <typename Options> struct Answers {
  int calls = 0;
  std::optional<Options> last;

  typename SheetDialog<Options>::Finish finish() {
    return [this](std::optional<Options> answer) {
      ++calls;
      last = std::move(answer);
    };
  }
};

CanvasDocument documentOf(int width, int height, double resolution = 72) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  document.resolution = resolution;
  return document;
}

/// Runs the deletions a closed sheet queued for itself.
void deleteClosedSheets() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SessionFixture {
  QTemporaryDir dir;
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
};

ImageSizeSheetStart startOf(const CanvasDocument& document) {
  ImageSizeSheetStart start;
  start.width = document.width;
  start.height = document.height;
  start.resolution = start.lastResolution = document.resolution;
  start.unit = "Pixels";
  start.units = QStringList({"Pixels", "Percent", "Inches", "Centimeters"});
  return start;
}

} // namespace

TEST(CanvasSizeSheetTest, OKAtOnceAnswersTheDocumentSizeAtTheCentreWithoutFill) {
  QLocale::setDefault(QLocale::c());
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  QPointer sheet = new CanvasSizeSheet(documentOf(1920, 1080), f.session, answers.finish());
  EXPECT_EQ(sheet->findChild<QDoubleSpinBox*>("width")->value(), 1920);
  sheet->accept();
  ASSERT_EQ(answers.calls, 1);
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(answers.last->width, 1920);
  EXPECT_EQ(answers.last->height, 1080);
  EXPECT_EQ(answers.last->anchor, 4);
  EXPECT_FALSE(answers.last->fill);
  EXPECT_FALSE(answers.last->contentOffset);
  deleteClosedSheets();
  EXPECT_FALSE(sheet) << "a closed sheet deletes itself";
}

TEST(CanvasSizeSheetTest, ALockedWidthSetsTheRoundedHeightAndTheChosenFill) {
  struct Case {
    const char* extension;
    std::optional<CanvasExtensionColor> fill;
  };
  const Case cases[] = {
      {"Transparent", std::nullopt},
      {"Black", CanvasExtensionColor{0, 0, 0}},
      {"White", CanvasExtensionColor{1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    SessionFixture f;
    Answers<CanvasSizeOptions> answers;
    auto* sheet = new CanvasSizeSheet(documentOf(1920, 1080), f.session, answers.finish());
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>())
      if (box->text() == "Lock original aspect ratio")
        box->setChecked(true);
    sheet->findChild<QDoubleSpinBox*>("width")->setValue(3000);
    EXPECT_EQ(sheet->draft().height, 1687.5);
    auto* extension = sheet->findChild<QComboBox*>("extension");
    extension->setCurrentIndex(extension->findData(c.extension));
    sheet->accept();
    ASSERT_TRUE(answers.last);
    EXPECT_EQ(answers.last->width, 3000);
    EXPECT_EQ(answers.last->height, 1688) << "halves round away from zero";
    EXPECT_EQ(answers.last->fill, c.fill);
    deleteClosedSheets();
  }
}

TEST(CanvasSizeSheetTest, AnInvalidSizeKeepsTheSheetOpenUntilCancel) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  QPointer sheet = new CanvasSizeSheet(documentOf(100, 100), f.session, answers.finish());
  sheet->findChild<QDoubleSpinBox*>("width")->setValue(0.4);
  EXPECT_FALSE(sheet->findChild<QPushButton*>("ok")->isEnabled());
  sheet->accept();
  EXPECT_EQ(answers.calls, 0);
  sheet->reject();
  EXPECT_EQ(answers.calls, 1);
  EXPECT_FALSE(answers.last);
  deleteClosedSheets();
}

TEST(CanvasSizeSheetTest, ASheetDestroyedUnansweredAnswersCancelOnce) {
  SessionFixture f;
  Answers<CanvasSizeOptions> answers;
  delete new CanvasSizeSheet(documentOf(10, 10), f.session, answers.finish());
  EXPECT_EQ(answers.calls, 1);
  EXPECT_FALSE(answers.last);
}

TEST(ImageSizeSheetTest, EntriesFollowTheLockTheUnitAndResample) {
  const CanvasDocument document = documentOf(4000, 3000);
  Answers<ImageSizeOptions> answers;
  auto* sheet = new ImageSizeSheet(document, startOf(document), answers.finish());

  sheet->enterSide(2000, true);
  EXPECT_EQ(sheet->state().height, 1500);
  sheet->setUnit("Inches");
  sheet->enterResolution(144);
  EXPECT_EQ(sheet->state().width, 4000) << "the print size stays and the pixels follow";
  EXPECT_EQ(sheet->state().height, 3000);
  sheet->setUnit("Pixels");
  sheet->enterResolution(72);
  EXPECT_EQ(sheet->state().width, 4000);

  sheet->enterSide(0, true);
  sheet->enterSide(-5, true);
  EXPECT_EQ(sheet->state().width, 4000) << "entries that are not positive are ignored";

  sheet->setResample(false);
  EXPECT_EQ(sheet->state().unit, "Inches");
  EXPECT_TRUE(sheet->state().locked);
  sheet->enterSide(10, true);
  EXPECT_EQ(sheet->state().resolution, 400);
  EXPECT_EQ(sheet->state().width, 4000);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(*answers.last, (ImageSizeOptions{4000, 3000, 400, LayerSampling::high}));
  deleteClosedSheets();
}

TEST(ImageSizeSheetTest, ValuesBeyondTheLimitsCannotBeAnswered) {
  struct Case {
    const char* name;
    double width, height, resolution;
    bool valid;
  };
  const Case cases[] = {
      {"300 megapixels", 20000, 15000, 72, false},
      {"side rounding to 30001", 30000.5, 3000, 72, false},
      {"side rounding to 30000", 30000.4, 3000, 72, true},
      {"side rounding to 0", 0.4, 3000, 72, false},
      {"resolution 9600", 4000, 3000, 9600, true},
      {"resolution past 9600", 4000, 3000, 9600.5, false},
      {"resolution below 1", 4000, 3000, 0.5, false},
  };
  const CanvasDocument document = documentOf(4000, 3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSizeSheetStart start = startOf(document);
    start.locked = false;
    start.width = c.width;
    start.height = c.height;
    start.resolution = start.lastResolution = c.resolution;
    Answers<ImageSizeOptions> answers;
    auto* sheet = new ImageSizeSheet(document, start, answers.finish());
    EXPECT_EQ(sheet->isValid(), c.valid);
    EXPECT_EQ(sheet->findChild<QPushButton*>("resize")->isEnabled(), c.valid);
    sheet->accept();
    EXPECT_EQ(answers.calls, c.valid ? 1 : 0);
    delete sheet;
    deleteClosedSheets();
  }
}

TEST(TrimSheetTest, AnswersTheChosenBackgroundAndSidesOnlyWithASide) {
  Answers<TrimOptions> answers;
  QPointer sheet = new TrimSheet(TrimOptions{}, answers.finish());
  const QStringList sides{"top", "bottom", "left", "right"};
  for (const QString& side : sides)
    sheet->findChild<QCheckBox*>(side)->setChecked(false);
  EXPECT_FALSE(sheet->findChild<QPushButton*>("ok")->isEnabled());
  sheet->accept();
  EXPECT_EQ(answers.calls, 0);

  sheet->findChild<QCheckBox*>("left")->setChecked(true);
  for (QRadioButton* choice : sheet->findChildren<QRadioButton*>())
    if (choice->text() == "Bottom Right Pixel Color")
      choice->setChecked(true);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  TrimOptions expected;
  expected.basedOn = TrimBasedOn::bottomRightPixelColor;
  expected.top = expected.bottom = expected.right = false;
  expected.left = true;
  EXPECT_EQ(*answers.last, expected);
  deleteClosedSheets();
}

TEST(GridSettingsSheetTest, PreviewsFollowTheRules) {
  SessionFixture f;
  std::vector<std::pair<LayoutGrid, GridAppearance>> previews;
  Answers<std::pair<LayoutGrid, GridAppearance>> answers;
  GridAppearance appearance;
  appearance.preset = GridAppearance::Preset::lightRed;
  appearance.customColor = {0.1, 0.2, 0.3};
  auto* sheet = new GridSettingsSheet(
      f.session,
      [&](const LayoutGrid& grid, const GridAppearance& shown) {
        previews.emplace_back(grid, shown);
      },
      answers.finish(), LayoutGrid{64, 8}, appearance);
  EXPECT_TRUE(previews.empty()) << "opening previews nothing";

  sheet->findChild<QSpinBox*>("spacing")->setValue(1);
  EXPECT_TRUE(previews.empty()) << "an invalid grid is not previewed";
  EXPECT_FALSE(sheet->findChild<QPushButton*>("ok")->isEnabled());
  sheet->findChild<QComboBox*>("style")->setCurrentIndex(2);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].first, (LayoutGrid{2, 2})) << "the clamped grid";
  EXPECT_EQ(previews[0].second.style, GridAppearance::Style::dots);

  sheet->takeSwatchColor({0.5, 0.5, 0.5});
  EXPECT_EQ(sheet->appearance().preset, GridAppearance::Preset::custom);
  sheet->takeSwatchColor({1.0, 0.4, 0.4});
  EXPECT_EQ(sheet->appearance().preset, GridAppearance::Preset::lightRed);
  EXPECT_EQ(sheet->appearance().customColor, (PaletteColor{0.5, 0.5, 0.5}));

  sheet->restoreDefaults();
  EXPECT_EQ(previews.back().first, (LayoutGrid{64, 8}));
  EXPECT_EQ(previews.back().second.preset, GridAppearance::Preset::lightGray);
  EXPECT_EQ(previews.back().second.opacity, 45);
  sheet->accept();
  ASSERT_TRUE(answers.last);
  EXPECT_EQ(answers.last->first, (LayoutGrid{64, 8}));
  EXPECT_EQ(answers.last->second.customColor, (PaletteColor{0.5, 0.5, 0.5}));
  deleteClosedSheets();
}

TEST(DecimalFieldTest, ShowsOnlyTheFractionDigitsItNeeds) {
  struct Case {
    double value;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {1920, "1,920", "1.920"}, {1920.0 / 72, "26.667", "26,667"},
      {2.5, "2.5", "2,5"},      {-50, "-50", "-50"},
      {0.0004, "0", "0"},       {30000.4, "30,000.4", "30.000,4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(DecimalField::text(c.value, QLocale(QLocale::English, QLocale::UnitedStates)),
              c.english);
    EXPECT_EQ(DecimalField::text(c.value, QLocale(QLocale::German, QLocale::Germany)), c.german);
  }
}

TEST(DecimalFieldTest, RoundsToFewerFractionDigitsWhenAsked) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{64.0 / 8, "8"}, {64.0 / 3, "21.33"}, {2.5, "2.5"}, {1234.567, "1,234.57"}};
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalField::text(c.value, english, 2), c.text);
  }
}
