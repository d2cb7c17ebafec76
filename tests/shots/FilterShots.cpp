// Opens the editor window on a picture, starts the Dither filter in its character-art style and
// then Volumetric Light from the Filter menu, and saves the screen with each preview as a PNG, so
// anyone can look at the filters without clicking through the editor. Not a test; run it on a
// virtual display: velmora_filter_shots <picture> <output folder>.
#include "session/adjustments/AdjustmentEditController.h"
#include "shots/ShotWindow.h"
#include "ui/menus/EditorMenus.h"

#include <QAction>

#include <cstdio>

using namespace velmora;
using namespace velmora::shots;

int main(int argc, char** argv) {
  return runShots(argc, argv, [](EditorWindow& window, EditorSession& session, const QDir& out) {
    bool ok = true;
    const auto filterShot = [&](const char* item, const char* name) {
      window.menus().refresh();
      QAction* action = window.menus().action(QString::fromUtf8(item));
      if (!action || !action->isEnabled()) {
        std::fprintf(stderr, "%s is not offered\n", item);
        ok = false;
        return;
      }
      action->trigger();
      waitForPreview(session);
      ok = shootScreen(out.filePath(QString::fromLatin1(name))) && ok;
      session.adjustmentEdits().cancelFilterEdit();
      settle(500);
    };

    FilterSettings art = session.adjustmentEdits().filterSettings();
    art.dither.style = DitherStyle::ascii;
    art.dither.textSize = 12;
    session.adjustmentEdits().setFilterSettings(art);
    filterShot("Filter/Dither…", "character-art.png");
    filterShot("Filter/Volumetric Light…", "volumetric-light.png");
    return ok ? 0 : 1;
  });
}
