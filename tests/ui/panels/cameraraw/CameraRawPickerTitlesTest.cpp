// The develop panel's pickers show their choices in the interface language, each choice looked up
// by its whole title.
#include "ui/panels/cameraraw/CameraRawControls.h"

#include "ui/panels/cameraraw/CameraRawPanelFixture.h"
#include "ui/panels/cameraraw/CameraRawSectionView.h"

#include <QComboBox>
#include <QHash>
#include <QTranslator>

namespace velmora {
namespace {

using namespace test;
using Section = CameraRawControls::Section;
using CameraRawPickerTitlesTest = WindowTest;

/// Translates the picker titles it knows, each whole title to its own text,
/// and nothing else.
class PickerTitleTranslator : public QTranslator {
public:
  // Keyed by the complete English title. A title assembled from translated pieces would miss the
  // table and show up untranslated.
  QHash<QString, QString> titles;

  // The base class counts as empty when no translation file is loaded, and Qt does not announce a
  // language change for an empty translator.
  bool isEmpty() const override { return false; }
  // Answers a null string for another context or an unknown title, which Qt reads as "no
  // translation here" and falls back to the source text.
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "Velmora") != 0)
      return {};
    return titles.value(QString::fromUtf8(source));
  }
};

// Collects the item texts in display order, so one comparison covers wording, order and count.
QStringList itemsOf(const QComboBox& picker) {
  QStringList items;
  for (int i = 0; i < picker.count(); ++i)
    items.append(picker.itemText(i));
  return items;
}

TEST_F(CameraRawPickerTitlesTest, EveryPickerChoiceIsTranslatedByItsWholeTitle) {
  PickerTitleTranslator translator;
  // Wraps each title in angle brackets, so "Auto" must appear as "<Auto>" and an item that skipped
  // translation stands out.
  for (const char* title : {"Custom", "Auto", "Diffusion", "Bloom", "Halation",
                            "Highlight Priority", "Color Priority", "Paint Overlay", "Version 1",
                            "Version 2", "Version 3", "Version 4", "Version 5", "Version 6"})
    translator.titles.insert(QString::fromUtf8(title), QStringLiteral("<%1>").arg(title));
  QCoreApplication::installTranslator(&translator);
  {
    // The window lives in an inner block: it is built after the translator is installed and is
    // gone before the translator is removed.
    RawPanelWindow w;
    CameraRawControls* panel = w.open();
    ASSERT_TRUE(panel);
    const auto picker = [&](const char* name) -> QComboBox& {
      QWidget* found = panel->findChild<QWidget*>(QString::fromUtf8(name));
      // The name may belong to the combo box itself or to a row around it, so a second search
      // looks inside what was found.
      auto* combo = qobject_cast<QComboBox*>(found);
      if (!combo && found)
        combo = found->findChild<QComboBox*>();
      EXPECT_TRUE(combo) << name;
      // Stands in when nothing was found, so the comparison fails on an empty list instead of
      // following a null pointer.
      static QComboBox none;
      return combo ? *combo : none;
    };
    EXPECT_EQ(itemsOf(picker("whiteBalance")), (QStringList{"<Custom>", "<Auto>"}));
    EXPECT_EQ(itemsOf(picker("glowStyle")), (QStringList{"<Diffusion>", "<Bloom>", "<Halation>"}));
    EXPECT_EQ(itemsOf(picker("vignetteStyle")),
              (QStringList{"<Highlight Priority>", "<Color Priority>", "<Paint Overlay>"}));
    EXPECT_EQ(itemsOf(panel->processPicker()),
              (QStringList{"<Version 1>", "<Version 2>", "<Version 3>", "<Version 4>",
                           "<Version 5>", "<Version 6>"}));
  }
  QCoreApplication::removeTranslator(&translator);
}

} // namespace
} // namespace velmora
