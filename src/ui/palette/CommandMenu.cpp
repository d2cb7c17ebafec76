/*
 * Defines the menu interface's virtual destructor out of line.
 */
#include "ui/palette/CommandMenu.h"

namespace velmora {

CommandMenu::~CommandMenu() = default;

} // namespace velmora
