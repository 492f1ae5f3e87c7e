#include "host/types.h"

#include "ui/red_dot.h"

namespace Kelmora {

void RegisterUiTypes() { RedDot::StaticType(); }

}  // namespace Kelmora
