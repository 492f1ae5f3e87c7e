/*
 * Makes the engine's classes known by name and installs the decoders that turn asset bytes into
 * objects. The work is one straight run of calls: each StaticType call is made for its effect and
 * its result dropped, while each SetAssetDecoder call ties an AssetKind to a lambda and to the
 * type of object that lambda yields. At load time a decoder receives the raw bytes, a string
 * passed on to the parser, and a loader for references. Nothing here keeps state of its own; it
 * all goes into the registry and the decoder table.
 */
#include "engine/engine_types.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/anim/clip.h"
#include "engine/anim/frame_animator.h"
#include "engine/assets/assets.h"
#include "engine/assets/cubemap.h"
#include "engine/assets/texture.h"
#include "engine/core/dictionary.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/render_model.h"
#include "engine/graphics/skeleton_renderer.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_mesh_obstacle.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/skeleton/skeletal_animation.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_text.h"

namespace engine {

// A class that has to be found by name needs its own line here, since no loop or list gathers the
// types. A new asset kind also needs a decoder, with the address of its type as the last argument.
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
  ScrollRect::StaticType();
  ScrollRectEvent::StaticType();
  RichTextInputField::StaticType();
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
  SetAssetDecoder(
      AssetKind::Shader,
      [](std::span<const uint8_t> bytes, const std::string& what,
         const RefLoader&) -> std::shared_ptr<Object> {
        // The bytes are viewed in place as text, with no copy. The view carries its own length, so
        // the data needs no terminating zero.
        auto s =
            Shader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), what);
        // Registering has to follow parsing, because the name a shader is found by stands in its
        // own text.
        Shader::Register(s);
        return s;
      },
      &Shader::StaticType());
  RenderTexture::StaticType();
  Camera::StaticType();
  Renderer::StaticType();
  SpriteRenderer::StaticType();
  SpriteMask::StaticType();
  Mesh::StaticType();
  MeshFilter::StaticType();
  MeshRenderer::StaticType();
  LineRenderer::StaticType();
  TrailRenderer::StaticType();
  ImageEffect::StaticType();
  ScriptImageEffect::StaticType();
  Graphics::StaticType();
  SkeletonRenderer::StaticType();
  Texture2D::StaticType();
  Cubemap::StaticType();
  Dictionary::StaticType();
  Sprite::StaticType();
  AnimationClip::StaticType();
  AnimatorController::StaticType();
  // The written return type converts the clip pointer to a shared_ptr of Object, so decoders for
  // different classes share one signature. load_ref is handed on to Decode, whereas the shader
  // decoder leaves its loader unnamed and unused.
  SetAssetDecoder(
      AssetKind::Clip,
      [](std::span<const uint8_t> bytes, const std::string& what, const RefLoader& load_ref)
          -> std::shared_ptr<Object> { return AnimationClip::Decode(bytes, what, load_ref); },
      &AnimationClip::StaticType());
  SetAssetDecoder(
      AssetKind::Controller,
      [](std::span<const uint8_t> bytes, const std::string& what, const RefLoader& load_ref)
          -> std::shared_ptr<Object> { return AnimatorController::Decode(bytes, what, load_ref); },
      &AnimatorController::StaticType());
  AnimationState::StaticType();
  Animation::StaticType();
  AnimatorStateInfo::StaticType();
  Animator::StaticType();
  FrameAnimator::StaticType();
  SkeletonDataAsset::StaticType();
  SetAssetDecoder(
      AssetKind::Skeleton,
      [](std::span<const uint8_t> bytes, const std::string& what, const RefLoader& load_ref)
          -> std::shared_ptr<Object> { return SkeletonDataAsset::FromPayload(bytes, what, load_ref); },
      &SkeletonDataAsset::StaticType());
  SkeletalAnimation::StaticType();
  // Named by the audio handler's field; registered before anyone lists the classes.
  Template::StaticType();
  AudioClip::StaticType();
  AudioSource::StaticType();
  NavMeshSurface::StaticType();
  NavMeshObstacle::StaticType();
  NavMeshAgent::StaticType();
  VideoPlayer::StaticType();
}

}  // namespace engine
