// A host file reaching up into the launch: refused.
#include "host/registry_user.h"
#include "launch/launch_step.h"
