#include "host/types.h"

#include "ui/event_listener.h"
#include "ui/red_dot.h"

namespace Kelmora {

void RegisterUiTypes() {
  RedDot::StaticType();
  EventListenerBase::StaticType();
  UIEventListener::StaticType();
  UISimpleEventListener::StaticType();
  LongPressEventTrigger::StaticType();
  AutoClick::StaticType();
  PropMask::StaticType();
}

}  // namespace Kelmora
