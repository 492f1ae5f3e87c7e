#pragma once
#include "engine/core/object_model.h"
