#pragma once
// The host's own shaders, in the shader file format, found by name like any loaded shader.
namespace engine {
// Called once, by the first Shader::Find.
void RegisterBuiltinShaders();
// The presentation's shaders (content_shaders.cpp), registered by RegisterBuiltinShaders.
void RegisterContentShaders();
}  // namespace engine
