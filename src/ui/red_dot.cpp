/*
 * Finds the badge's image on Awake and switches its whole scene object on or off for the scripts.
 */
#include "ui/red_dot.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(RedDot, "Kelmora.RedDot")

void RedDot::Awake() { red_dot_img = GetComponent<engine::Image>(); }

void RedDot::SetVisible(bool flag) { gameObject()->SetActive(flag); }

void RedDot::Reflect(engine::ClassBuilder<RedDot>& c) {
  c.Method("SetVisible", &RedDot::SetVisible);
  c.Field("ListenList", &RedDot::ListenList);
}

}  // namespace Kelmora
