#pragma once
namespace bind {

// The text of runtime/BindRuntime.lua, compiled in.
const char* RuntimeSource();
inline constexpr const char* kRuntimeModule = "BindRuntime";

}  // namespace bind
