#pragma once
// The object model may not know the UI family above it.
#include "engine/ui/canvas_model.h"
