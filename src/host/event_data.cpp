/*
 * Resets a listener record and exposes its fields and Clear to the scripts by name, so that they
 * can fill, read and empty the record themselves.
 */
#include "host/event_data.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EventData, "Kelmora.EventData")

void EventData::Clear() {
  handler = nullptr;
  instance = engine::Value();
  parmSelf = engine::Value();
  priority = 0;
}

void EventData::Reflect(engine::ClassBuilder<EventData>& c) {
  c.Field("handler", &EventData::handler);
  c.Field("instance", &EventData::instance);
  c.Field("parmSelf", &EventData::parmSelf);
  c.Field("priority", &EventData::priority);
  c.Field("Name", &EventData::Name);
  c.Method("Clear", &EventData::Clear);
}

}  // namespace Kelmora
