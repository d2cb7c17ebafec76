// The command palette's work per keystroke: scoring and ordering every entry.
#include "ui/palette/CommandPaletteModel.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// About as many entries as the palette collects: the menu bar's commands
// (titled by their menu path), the layer-mask and the tool entries.
std::vector<CommandPaletteEntry> paletteEntries() {
  // Each title appears once and none ends in a space; the ids built below rely on both to stay
  // distinct. The › and … are multi-byte in UTF-8, so the list has to be read back with a UTF-8
  // conversion.
  const char* const commands[] = {"File › New Canvas…",
                                  "File › Open Project…",
                                  "File › Open…",
                                  "File › Open Recent › Clear Menu",
                                  "File › Import…",
                                  "File › Copy Layers from Project…",
                                  "File › Save",
                                  "File › Save As…",
                                  "File › Export JPEG…",
                                  "File › Export PNG…",
                                  "File › Export As…",
                                  "File › Export Layer as PNG…",
                                  "File › Close Project",
                                  "File › Quit Velmora",
                                  "Edit › Undo Brush Stroke",
                                  "Edit › Redo",
                                  "Edit › Keyboard Shortcuts…",
                                  "View › Toggle Fullscreen",
                                  "View › Fit Canvas",
                                  "View › Actual Pixels",
                                  "View › Zoom In",
                                  "View › Zoom Out",
                                  "View › Navigator (300% and above)",
                                  "View › Pixel Grid (800% and above)",
                                  "View › Show Transform Controls",
                                  "View › CMYK › Proof Colors",
                                  "View › CMYK › Gamut Warning",
                                  "View › CMYK › Profile › Coated FOGRA39",
                                  "View › CMYK › Profile › Load Profile…",
                                  "View › Grid Settings…",
                                  "Image › Canvas Size…",
                                  "Image › Image Size…",
                                  "Image › Trim…",
                                  "Layer › Create Clipping Mask",
                                  "Layer › Group Selected Layers",
                                  "Layer › Ungroup Layers",
                                  "Layer › Move Out of Folder",
                                  "Layer › New Blank Layer",
                                  "Layer › Hide Layer",
                                  "Layer › Move Layer Up",
                                  "Layer › Move Layer Down",
                                  "Layer › Merge Down",
                                  "Layer › Convert to 16-Bit",
                                  "Layer › Flip Layer Horizontal",
                                  "Layer › Flip Layer Vertical",
                                  "Layer › Align › Left Edges",
                                  "Layer › Align › Horizontal Centers",
                                  "Layer › Align › Right Edges",
                                  "Layer › Align › Top Edges",
                                  "Layer › Align › Vertical Centers",
                                  "Layer › Align › Bottom Edges",
                                  "Layer › Distribute › Horizontal Centers",
                                  "Layer › Distribute › Vertical Centers",
                                  "Layer › Distribute › Horizontal Spacing",
                                  "Layer › Distribute › Vertical Spacing",
                                  "Layer › Delete Layer",
                                  "Layer › Add Layer Mask",
                                  "Layer › Add Layer Mask (Hide All)",
                                  "Tool › Move / Transform",
                                  "Tool › Rectangular Marquee",
                                  "Tool › Elliptical Marquee",
                                  "Tool › Lasso",
                                  "Tool › Polygonal Lasso",
                                  "Tool › Magic Wand",
                                  "Tool › Object Selection",
                                  "Tool › Crop",
                                  "Tool › Brush",
                                  "Tool › Eraser",
                                  "Tool › Spot Healing Brush",
                                  "Tool › Clone Stamp",
                                  "Tool › Liquify",
                                  "Tool › Blur",
                                  "Tool › Smudge",
                                  "Tool › Gradient",
                                  "Tool › Rectangle",
                                  "Tool › Ellipse",
                                  "Tool › Line",
                                  "Tool › Type",
                                  "Tool › Eyedropper",
                                  "Tool › Hand",
                                  "Tool › Zoom"};
  // The 81 titles go in twice, which makes 162 entries.
  std::vector<CommandPaletteEntry> entries;
  // Twice over, for a menu bar that grows.
  for (int copy = 0; copy < 2; ++copy)
    for (const char* title : commands) {
      // A fresh entry for each turn, since the previous one was moved into the vector.
      CommandPaletteEntry entry;
      // The right-hand assignment runs first, so the title is built once and the id takes the same
      // text. The second copy gets a trailing space: "File › Save" and "File › Save " are then two
      // entries with different ids instead of a duplicate.
      entry.id = entry.title = QString::fromUtf8(title) + (copy ? QStringLiteral(" ") : QString());
      // The size is read before the push, so it is the index of the entry being built. Indices 0,
      // 5, 10 … 160 are disabled, 33 of the 162. The second copy starts at index 81, one past a
      // multiple of 5, so no title is disabled in both copies: "File › New Canvas…" is disabled at
      // 0 and enabled at 81. With a title count divisible by 5, both copies would disable the same
      // titles.
      entry.isEnabled = (entries.size() % 5) != 0;
      entries.push_back(std::move(entry));
    }
  return entries;
}

// One keystroke: every entry scored against a 3-letter query and ordered.
void BM_PaletteFilterThreeLetters(benchmark::State& state) {
  // Built before the loop, so the string conversions and allocations stay out of the measured
  // time.
  const auto entries = paletteEntries();
  // The queries differ in how they meet the titles: "exp" and "lay" stand as unbroken runs in
  // "Export" and "Layer", the letters of "zmo" occur in order but scattered in "Zoom Out", and no
  // title holds three q's for "qqq".
  const QString queries[] = {QStringLiteral("exp"), QStringLiteral("lay"), QStringLiteral("zmo"),
                             QStringLiteral("qqq")};
  std::size_t i = 0;
  for (auto _ : state) {
    // The queries take turns, starting with "exp", so the reported time is a mean over the four
    // and not the cost of any one. The 4 has to match the length of the array: a fifth query would
    // never be reached, and with three the index would run past the end.
    auto filtered = CommandPaletteModel::filteredEntries(entries, queries[i++ % 4]);
    // Keeps the otherwise unused result from being optimised away. The list is destroyed at the
    // end of each turn, so freeing it is part of the measured time.
    benchmark::DoNotOptimize(filtered.data());
  }
  // A plain counter, printed as it stands: 162, the list size the time belongs to.
  state.counters["entries"] = double(entries.size());
}
// Without manual timing, the whole loop body is measured; the unit only changes how the time is
// printed.
BENCHMARK(BM_PaletteFilterThreeLetters)->Unit(benchmark::kMicrosecond);

} // namespace
