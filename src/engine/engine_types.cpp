#include "engine/engine_types.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/dictionary.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/graphics/render_model.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_text.h"

namespace engine {

void RegisterEngineTypes() {
  Object::StaticType();
  Component::StaticType();
  GameObject::StaticType();
  Transform::StaticType();
  RectTransform::StaticType();
  Canvas::StaticType();
  CanvasScaler::StaticType();
  CanvasGroup::StaticType();
  Graphic::StaticType();
  Image::StaticType();
  RawImage::StaticType();
  RectMask2D::StaticType();
  Mask::StaticType();
  Text::StaticType();
  Button::StaticType();
  InputField::StaticType();
  EventSystem::StaticType();
  PointerEventData::StaticType();
  BoxCollider2D::StaticType();
  CircleCollider2D::StaticType();
  Input::StaticType();
  Screen::StaticType();
  HorizontalLayoutGroup::StaticType();
  VerticalLayoutGroup::StaticType();
  GridLayoutGroup::StaticType();
  ContentSizeFitter::StaticType();
  LayoutElement::StaticType();
  SortingLayer::StaticType();
  Material::StaticType();
  MaterialPropertyBlock::StaticType();
  Shader::StaticType();
  // A loaded shader is found by name while something holds it.
  SetShaderDecoder(
      [](std::string_view text, const std::string& what) -> std::shared_ptr<Object> {
        auto s = Shader::Parse(text, what);
        Shader::Register(s);
        return s;
      },
      &Shader::StaticType());
  RenderTexture::StaticType();
  Camera::StaticType();
  SpriteRenderer::StaticType();
  Texture2D::StaticType();
  Dictionary::StaticType();
  Sprite::StaticType();
  Animation::StaticType();
  Animator::StaticType();
  // Named by the audio handler's field; registered before anyone lists the classes.
  Template::StaticType();
  AudioClip::StaticType();
  AudioSource::StaticType();
  VideoPlayer::StaticType();
}

}  // namespace engine
