#pragma once
// Listeners that scene or template data wires to a component's event: entry i names a target (a
// component, or a scene object whose every component with the method is called) and method i of
// its class. A method taking one argument gets the event's value; one taking none is called bare.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

// Calls every entry in order; a destroyed or unresolved target is skipped. `owner` names the
// wiring in the warning for an entry that reaches no method and in the error of a method that
// fails (the other entries still run).
void InvokePersistentCalls(const std::vector<Handle<Object>>& targets,
                           const std::vector<std::string>& methods, const Value& arg,
                           const std::string& owner);

}  // namespace engine
