#include "tools/CanvasGuide.h"
