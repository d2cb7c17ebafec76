/*
 * Checks the pixel budget derived from physical memory and the texts and cases of the export and
 * project errors, some of which quote that budget. Two pieces of process-wide state are touched,
 * the assumed memory size and the default locale. The tests that change them put them back at the
 * end, since later tests read the same values.
 */
#include "model/export/ExportError.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace velmora;

// The figures fit one pixel per 16 bytes, held between 200 and 800 million. 8 GiB is 8,589,934,592
// bytes, giving 536,870,912; 2 GiB would give 134,217,728 and is raised to the floor; 16 GiB would
// exceed the ceiling. Unknown memory, passed as 0, gets the floor.
TEST(DocumentPixelBudgetTest, FollowsPhysicalMemory) {
  struct Case {
    const char* name;
    std::uint64_t bytes;
    std::int64_t budget;
  } cases[] = {
      {"2 GiB", 2ull << 30, 200'000'000},   {"3.2e9 bytes", 3'200'000'000ull, 200'000'000},
      {"8 GiB", 8ull << 30, 536'870'912},   {"16 GiB", 16ull << 30, 800'000'000},
      {"64 GiB", 64ull << 30, 800'000'000}, {"unknown", 0, 200'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(documentPixelBudgetFor(c.bytes), c.budget);
  }
  EXPECT_EQ(documentPixelBudget(), documentPixelBudgetFor(physicalMemoryBytes()));
}

TEST(ErrorsTest, MessagesAndCases) {
  EXPECT_EQ(ExportError::render().message(),
            "The canvas could not be rendered. Try a smaller canvas.");
  EXPECT_EQ(ExportError::encode().errorCase(), ExportError::Case::encode);
  EXPECT_EQ(ProjectError::invalid().message(),
            "This is not a valid Velmora project, or its metadata is damaged.");
  // Without an argument the message quotes this machine's budget, so the expected text is
  // computed; with one, the number is fixed.
  EXPECT_EQ(ProjectError::tooLarge().message(),
            QString("This project exceeds the supported canvas, layer, file-size, or %1-megapixel "
                    "document limit.")
                .arg(documentPixelBudget() / 1'000'000));
  EXPECT_EQ(ProjectError::tooLarge(200'000'000).message(),
            "This project exceeds the supported canvas, layer, file-size, or 200-megapixel "
            "document limit.");
  EXPECT_EQ(ProjectError::tooLarge(200'000'000).errorCase(), ProjectError::Case::tooLarge);
  const ProjectError version = ProjectError::version(30);
  EXPECT_EQ(version.foundVersion(), 30);
  EXPECT_EQ(version.message(),
            QString::fromUtf8("This project uses format version 30. This app supports versions "
                              "1–21 and 27."));
  // what() yields a C string, so the text is compared, not the pointers.
  EXPECT_STREQ(ExportError::render().what(),
               "The canvas could not be rendered. Try a smaller canvas.");
}

TEST(DocumentPixelBudgetTest, TestsCanAssumeAMachine) {
  setPhysicalMemoryBytesForTesting(8ull << 30);
  EXPECT_EQ(documentPixelBudget(), 536'870'912);
  // Whole megapixels, rounded down: 536,870,912 becomes 536.
  EXPECT_EQ(documentPixelBudgetMegapixels(), 536);
  // Clearing the override matters because it would otherwise outlive this test.
  setPhysicalMemoryBytesForTesting(std::nullopt);
  EXPECT_EQ(documentPixelBudget(), documentPixelBudgetFor(physicalMemoryBytes()));
}

TEST(ErrorsTest, ExportErrorQuotesTheSideLimitInTheCurrentLocale) {
  // A default-constructed QLocale takes the current default, so it must be made before setDefault.
  // The comma in 30,000 depends on the locale set next.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(ExportError::tooLarge().message(),
            "Image export supports canvases up to 200 megapixels and 30,000 pixels per side.");
  QLocale::setDefault(saved);
  EXPECT_EQ(ExportError::render(), ExportError::render());
  EXPECT_FALSE(ExportError::render() == ExportError::encode());
}
