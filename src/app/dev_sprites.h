#pragma once
// Development starts read sprites straight from the script folder until bundles serve them:
// {"asset": "textures/panel"} in scene data is <dev>/textures/panel.png, with an optional
// <dev>/textures/panel.sprite.json ({"border": [left, bottom, right, top], "pixelsPerUnit": n}).
// A name with no such file is a route of the content folder (<dev>/content/): its X.png, or its
// X.sprite.json, a sprite whose texture is a route in turn, as bundles read them.
// With "kind": "texture" the reference is the sprite's texture (for texture fields).
#include <string>

namespace app {

// Installs the resolver for scene and template data; a name with no such file stays unresolved
// (the field keeps its default) and logs a warning.
void InstallDevSpriteResolver(const std::string& dev_dir);

}  // namespace app
