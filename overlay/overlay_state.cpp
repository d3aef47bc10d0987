#include "overlay/overlay_state.h"

OverlayState gOverlayState = {};
