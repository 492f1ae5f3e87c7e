#pragma once
// A property's value for one draw: the renderer's block, else the material, else the shader.
#include "engine/graphics/material.h"

namespace render {

struct Values {
  const engine::MaterialPropertyBlock* block;
  const engine::Material* material;
  const engine::Shader& shader;

  const engine::MaterialValue* Set(int id) const {
    if (block)
      if (const auto* v = block->Find(id)) return v;
    return material ? material->Find(id) : nullptr;
  }
  engine::Color Four(int id) const {
    if (const auto* v = Set(id)) return v->v;
    const engine::ShaderProperty* p = shader.FindProperty(id);
    return p ? p->value : engine::Color{0, 0, 0, 0};
  }
  int Number(const engine::StateValue& s) const {
    return s.property < 0 ? s.literal : static_cast<int>(Four(s.property).r);
  }
};

}  // namespace render
