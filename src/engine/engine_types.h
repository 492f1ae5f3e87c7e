#pragma once
namespace engine {
// Makes the engine's own classes known to the registry by name.
void RegisterEngineTypes();
}  // namespace engine
