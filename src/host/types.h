#pragma once
namespace Kelmora {

// Classes register with the reflection registry on first use; these make every class of a
// subsystem known by name (for scene data and the script binding) before anything looks it up.
void RegisterHostTypes();
void RegisterLaunchTypes();
void RegisterAssetsTypes();
void RegisterNetTypes();
void RegisterPlatformTypes();
void RegisterUiTypes();
void RegisterBattleTypes();
void RegisterWorldTypes();
void RegisterMediaTypes();

// All of the above, and the engine's own.
void RegisterAllTypes();

}  // namespace Kelmora
