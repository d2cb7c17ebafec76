#include "model/CanvasGuide.h"
