/*
 * Feeds a digest with the values that affect how a canvas is drawn, so callers can compare two
 * digests instead of the values. DigestCanvasDrawing hands DigestDrawnMembers to DigestTree, which
 * starts from the canvas's transform. A drawing setting that is not added here can change without
 * changing the digest.
 */
#include "render/canvas_digest.h"

#include "engine/graphics/material.h"
#include "engine/ui/ui_digest.h"
#include "engine/ui/ui_text.h"

namespace render {
namespace {

// The pointer alone would miss pixels changed in place, so size and revision go in too. A null
// texture adds just its pointer.
void DigestTexture(const engine::Texture2D* t, engine::Digest& d) {
  d.Add(t);
  if (!t) return;
  const uint64_t v[3] = {uint64_t(t->width()), uint64_t(t->height()), t->revision()};
  d.Add(v);
}

void DigestMaterial(const engine::Material* m, engine::Digest& d) {
  d.Add(m);
  if (!m) return;
  // The unloaded flag goes in first, and an unloaded material is not asked for its hash or queue.
  d.Add(m->unloaded());
  if (!m->unloaded()) d.Add(m->DrawHash()), d.Add(m->queue());
}

void DigestDrawnMembers(const engine::Component* c, engine::Digest& d) {
  using namespace engine;
  // The code below picks its branch by index into this table, so reordering it means changing
  // those numbers: 4 is CanvasGroup, 5 Mask and 6 Canvas.
  static const TypeInfo* const kRead[] = {
      &Image::StaticType(),       &RawImage::StaticType(), &Text::StaticType(),  &Graphic::StaticType(),
      &CanvasGroup::StaticType(), &Mask::StaticType(),     &Canvas::StaticType()};
  const TypeInfo* kind = KindAmong(*c, kRead);
  // Components of other kinds add nothing.
  if (!kind) return;
  d.Add(kind);
  if (kind == kRead[4]) {
    auto* g = static_cast<const CanvasGroup*>(c);
    d.Add(g->alpha), d.Add(g->ignoreParentGroups);
    return;
  }
  if (kind == kRead[5]) return d.Add(static_cast<const Mask*>(c)->showMaskGraphic);
  if (kind == kRead[6]) return d.Add(static_cast<const Canvas*>(c)->overrideSorting);
  // Only indices 0 to 3 get this far, and all are graphics. A plain Graphic stops after colour and
  // material.
  auto* g = static_cast<const Graphic*>(c);
  d.Add(g->color);
  DigestMaterial(g->material.get(), d);
  if (kind == kRead[0]) {
    auto* img = static_cast<const Image*>(c);
    const Sprite* s = img->sprite.get();
    d.Add(s);
    if (s) {
      DigestTexture(s->texture.get(), d);
      d.Add(s->rect), d.Add(s->pivot), d.Add(s->pixelsPerUnit), d.Add(s->border);
    }
    d.Add(img->type), d.Add(img->preserveAspect), d.Add(img->fillCenter), d.Add(img->fillMethod);
    d.Add(img->fillAmount), d.Add(img->fillClockwise), d.Add(img->fillOrigin);
  } else if (kind == kRead[1]) {
    auto* raw = static_cast<const RawImage*>(c);
    DigestTexture(raw->texture.get(), d);
    d.Add(raw->uvRect);
  } else if (kind == kRead[2]) {
    auto* t = static_cast<const Text*>(c);
    d.Add(t->DrawnText()), d.Add(t->font), d.Add(t->fontSize), d.Add(t->fontStyle), d.Add(t->alignment);
    d.Add(t->horizontalOverflow), d.Add(t->verticalOverflow), d.Add(t->lineSpacing);
    d.Add(t->supportRichText), d.Add(t->resizeTextForBestFit), d.Add(t->resizeTextMinSize);
    d.Add(t->resizeTextMaxSize);
  }
}

}  // namespace

void DigestCanvasDrawing(const engine::Canvas& canvas, engine::Digest& d) {
  engine::DigestTree(*canvas.transform(), d, DigestDrawnMembers);
}

}  // namespace render
