#pragma once
#include "host/registry_user.h"
