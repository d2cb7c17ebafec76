/*
 * Checks the texts shown for import failures and the equality of errors. Each error comes from a
 * factory function and carries a case; message() turns it into text. The table pins the wording
 * whole, so a changed sentence or limit has to be changed here too.
 */
#include "io/import/ImageImportError.h"
#include "model/pixels/DocumentPixelBudget.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace velmora;

TEST(ImageImportErrorTest, MessagesQuoteTheLimitsInTheCurrentLocale) {
  // A default-constructed QLocale takes on the current default, which is put back at the end
  // because the setting is shared by the whole process.
  const QLocale saved;
  // Fixes the digit grouping, so that limits read 30,000 and 4,096 on any machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    const char* name;
    ImageImportError error;
    QString message;
  } cases[] = {
      {"unreadable", ImageImportError::unreadable(),
       "The image could not be read. It may be damaged or unavailable."},
      {"unsupported", ImageImportError::unsupported(),
       "Choose a JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, PDF, or Photoshop (PSD) file."},
      {"tooLarge", ImageImportError::tooLarge(),
       QString("This import exceeds the current %1-megapixel document budget or 30,000-pixel "
               "side limit.")
           .arg(documentPixelBudget() / 1'000'000)},
      {"tooManyFrames", ImageImportError::tooManyFrames(),
       "This animation has more than 4,096 frames, which exceeds the current timeline limit."},
      {"locked", ImageImportError::locked(),
       "This PDF is password-protected. Save an unlocked copy, then import that."},
      {"declaresMoreThanHeld", ImageImportError::declaresMoreThanHeld(),
       "The image declares a larger picture than its file holds."},
  };
  // EXPECT rather than ASSERT lets the loop finish after a mismatch, so the locale is still
  // restored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.message(), c.message);
  }
  QLocale::setDefault(saved);
}

TEST(ImageImportErrorTest, ErrorsOfOneCaseAreEqual) {
  EXPECT_EQ(ImageImportError::tooLarge(), ImageImportError::tooLarge());
  // Uses the equality operator itself, so no separate inequality operator is needed.
  EXPECT_FALSE(ImageImportError::tooLarge() == ImageImportError::unreadable());
  EXPECT_EQ(ImageImportError::locked().errorCase(), ImageImportError::Case::locked);
}
