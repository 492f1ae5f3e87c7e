/*
 * Registers MeshRenderer and its sorting settings for scripts; the layer is kept by name, so
 * assigning an id stores the name found for it.
 */
#include "engine/graphics/mesh_renderer.h"

namespace engine {

ENGINE_DEFINE_TYPE(MeshRenderer, "engine.MeshRenderer")

void MeshRenderer::Reflect(ClassBuilder<MeshRenderer>& c) {
  c.Field("sortingLayerName", &MeshRenderer::sortingLayerName);
  c.Property(
      "sortingLayerID", [](MeshRenderer& r) { return r.sortingLayerID(); },
      [](MeshRenderer& r, int id) { r.sortingLayerName = SortingLayer::IDToName(id); });
  c.Field("sortingOrder", &MeshRenderer::sortingOrder);
}

}  // namespace engine
