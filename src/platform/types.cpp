/*
 * Calls StaticType() on three platform types, so one call to RegisterPlatformTypes reaches them
 * all.
 */
#include "host/types.h"

#include "platform/event_handle.h"
#include "platform/java_bridge.h"
#include "platform/platform_manager.h"

namespace Kelmora {

void RegisterPlatformTypes() {
  PlatformManager::StaticType();
  EventHandle::StaticType();
  JavaBridge::StaticType();
}

}  // namespace Kelmora
