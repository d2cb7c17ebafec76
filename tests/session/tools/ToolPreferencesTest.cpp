/*
 * Checks how tool settings pass between a QSettings store and ToolPreferences. The reading tests
 * put raw values under "tool." keys, build a ToolPreferences over the store and compare what
 * read() returns with a default-constructed PersistedToolSettings or with exact values. The
 * writing test goes the other way: it saves a grid appearance, looks at the stored texts and reads
 * the same appearance back. Passing true as the second constructor argument cuts the object off
 * from the store, so that it gives defaults and leaves the store unchanged. The last test calls
 * the colour parser directly, then shows what read() makes of a text it refuses.
 */
#include "session/tools/ToolPreferences.h"

#include "model/tools/PaletteColor.h"

#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The order of the members matters: settings takes its path from dir, so dir must be built first.
// Members are destroyed in reverse, so the QSettings object writes its pending values before the
// temporary directory is deleted.
struct Store {
  QTemporaryDir dir;
  QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
};

} // namespace

TEST(ToolPreferencesTest, EmptyStoreGivesTheDefaults) {
  Store store;
  EXPECT_EQ(ToolPreferences(store.settings, false).read(), PersistedToolSettings{});
}

TEST(ToolPreferencesTest, ValuesOfTheWrongTypeFallBackToDefaults) {
  Store store;
  store.settings.setValue("tool.grid", "yes");         // a text, not a Boolean
  store.settings.setValue("tool.snap", 3.5);           // a number, not a Boolean
  store.settings.setValue("tool.gridSpacing", "wide"); // not an integer
  store.settings.setValue("tool.gridOpacity", 12.25);  // not a whole number
  // A list cannot name a preset, so the preset keeps its default just as the mistyped scalars do.
  store.settings.setValue("tool.gridColor", QVariantList{1, 2});
  const PersistedToolSettings read = ToolPreferences(store.settings, false).read();
  const PersistedToolSettings defaults;
  EXPECT_EQ(read.showsGrid, defaults.showsGrid);
  EXPECT_EQ(read.snapEnabled, defaults.snapEnabled);
  EXPECT_EQ(read.layoutGrid.spacing, defaults.layoutGrid.spacing);
  EXPECT_EQ(read.gridAppearance.opacity, defaults.gridAppearance.opacity);
  EXPECT_EQ(read.gridAppearance.preset, defaults.gridAppearance.preset);
}

TEST(ToolPreferencesTest, ReadRules) {
  struct Case {
    const char* name;
    QList<std::pair<QString, QVariant>> stored;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*check)(const PersistedToolSettings&);
  };
  // Spacing is held to 2..4096. Subdivisions are held to 1..64 and also to the spacing, which is
  // why 32 with a spacing of 10 gives 10. Opacity has no such limit on reading: 250 comes back as
  // 250.
  const Case cases[] = {
      {"spacing 1 clamps to 2",
       {{"tool.gridSpacing", 1}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.layoutGrid.spacing, 2); }},
      {"spacing 5000 clamps to 4096",
       {{"tool.gridSpacing", 5000}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.layoutGrid.spacing, 4096); }},
      {"spacing -7 clamps to 2",
       {{"tool.gridSpacing", -7}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.layoutGrid.spacing, 2); }},
      {"subdivisions 0 gives 1",
       {{"tool.gridSubdivisions", 0}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.layoutGrid.subdivisions, 1); }},
      {"subdivisions 100 give 64",
       {{"tool.gridSubdivisions", 100}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.layoutGrid.subdivisions, 64); }},
      {"subdivisions 32 with spacing 10 give 10",
       {{"tool.gridSubdivisions", 32}, {"tool.gridSpacing", 10}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.layoutGrid.subdivisions, 10); }},
      {"preset title in other case",
       {{"tool.gridColor", "light gray"}},
       [](const PersistedToolSettings& s) {
         EXPECT_EQ(s.gridAppearance.preset, GridAppearance::Preset::lightGray);
       }},
      {"custom preset",
       {{"tool.gridColor", "Custom"}},
       [](const PersistedToolSettings& s) {
         EXPECT_EQ(s.gridAppearance.preset, GridAppearance::Preset::custom);
       }},
      {"three-digit colour",
       {{"tool.gridCustomColor", " #abc "}},
       [](const PersistedToolSettings& s) {
         // The spaces and the hash sign are dropped and each of the three digits is doubled: "abc"
         // is read as AABBCC.
         EXPECT_EQ(s.gridAppearance.customColor,
                   (PaletteColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}));
       }},
      {"five digits give grey",
       {{"tool.gridCustomColor", "ABCDE"}},
       [](const PersistedToolSettings& s) {
         // Five digits fit neither the three-digit nor the six-digit form, so the whole text is
         // refused and the grey of 0.7 stands in.
         EXPECT_EQ(s.gridAppearance.customColor, (PaletteColor{0.7, 0.7, 0.7}));
       }},
      {"style in lower case",
       {{"tool.gridStyle", "dots"}},
       [](const PersistedToolSettings& s) {
         // Unlike preset titles, style names must match in case: "dots" is not recognised and
         // gives lines, while "Dots" in the next case is.
         EXPECT_EQ(s.gridAppearance.style, GridAppearance::Style::lines);
       }},
      {"dots",
       {{"tool.gridStyle", "Dots"}},
       [](const PersistedToolSettings& s) {
         EXPECT_EQ(s.gridAppearance.style, GridAppearance::Style::dots);
       }},
      {"opacity unbounded",
       {{"tool.gridOpacity", 250}},
       [](const PersistedToolSettings& s) { EXPECT_EQ(s.gridAppearance.opacity, 250); }},
      {"flags as stored",
       {{"tool.grid", true}, {"tool.rulers", true}, {"tool.snap", false}},
       [](const PersistedToolSettings& s) {
         EXPECT_TRUE(s.showsGrid);
         EXPECT_TRUE(s.showsRulers);
         EXPECT_FALSE(s.snapEnabled);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    for (const auto& [key, value] : c.stored)
      store.settings.setValue(key, value);
    // QSettings may hold values back for a while; sync() puts them into the file at once, before
    // the second object opens it.
    store.settings.sync();
    // Read back through a fresh store, as a new session does from the file.
    QSettings reread(store.dir.filePath("settings.ini"), QSettings::IniFormat);
    c.check(ToolPreferences(reread, false).read());
  }
}

TEST(ToolPreferencesTest, WritesAndTheTestHarnessSwitch) {
  Store store;
  ToolPreferences preferences(store.settings, false);
  GridAppearance appearance;
  appearance.preset = GridAppearance::Preset::lightBlue;
  // The channels are whole 255ths, so they survive the trip through two hex digits: 128 is written
  // as 80 and read back as 128 / 255. A channel such as 0.5 would come back slightly changed and
  // break the equality check below.
  appearance.customColor = {1, 0, 128 / 255.0};
  appearance.style = GridAppearance::Style::dashedLines;
  appearance.opacity = 30;
  preferences.writeGridAppearance(appearance);
  EXPECT_EQ(store.settings.value("tool.gridColor"), "Light Blue");
  EXPECT_EQ(store.settings.value("tool.gridCustomColor"), "FF0080");
  EXPECT_EQ(store.settings.value("tool.gridStyle"), "Dashed Lines");
  EXPECT_EQ(store.settings.value("tool.gridOpacity"), 30);
  EXPECT_EQ(preferences.read().gridAppearance, appearance);

  // Disabled: nothing read, nothing written.
  ToolPreferences disabled(store.settings, true);
  // The store still holds the light blue appearance written above, so getting defaults shows that
  // the stored values are ignored.
  EXPECT_EQ(disabled.read(), PersistedToolSettings{});
  disabled.writeBool("grid", true);
  EXPECT_FALSE(store.settings.contains("tool.grid"));
}

TEST(ToolPreferencesTest, HexColoursAcceptDigitsWithAnOptionalHashSignAndSpace) {
  // Six characters are read as one hexadecimal number, so a sign can take the place of a digit:
  // "+12345" is 0x012345, and "-00000" is zero and thus black, but "-12345" is negative and
  // refused. One hash sign at most is removed, which leaves "##abc" with a stray one, and "#+1234"
  // is left with five characters. A "0x" prefix is refused although the text is six characters
  // long.
  const struct {
    const char* text;
    std::optional<PaletteColor> expected;
  } cases[] = {
      {"FF0080", PaletteColor{1.0, 0.0, 0x80 / 255.0}},
      {"  #ff0080\t", PaletteColor{1.0, 0.0, 0x80 / 255.0}},
      {"#abc", PaletteColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}},
      {"+12345", PaletteColor{0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0}},
      {"-12345", std::nullopt},
      {"-00000", PaletteColor{0, 0, 0}},
      {"0x1234", std::nullopt},
      {"0X1234", std::nullopt},
      {"#+1234", std::nullopt},
      {"12 345", std::nullopt},
      {"##abc", std::nullopt},
      {"ABCDEG", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PaletteColor::fromHex(QString::fromLatin1(c.text)), c.expected);
  }
  // A stored value that is not a colour reads as the default grey.
  Store store;
  store.settings.setValue("tool.gridCustomColor", "0x1234");
  EXPECT_EQ(ToolPreferences(store.settings, false).read().gridAppearance.customColor,
            (PaletteColor{0.7, 0.7, 0.7}));
}
