/*
 * Layers the parts of a battlefield card and gives scripts one place to control its face. The base
 * order comes from a CardAnchor on the parent; CardSortingOrder adds a fixed offset for each part
 * and looks the parts up by name on the face, the template and its instances. CardController sits
 * below it and asks for a new pass by setting a flag, which the next Update picks up. CardEnergy
 * takes its base order from the CardSortingOrder two levels up. The grid and the ally positions
 * work on their own children and take no part in the sorting.
 */
#include "battle/card_sorting.h"

#include "engine/anim/animation.h"
#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(CardAnchor, "Kelmora.CardAnchor")
ENGINE_DEFINE_TYPE(CardSortingOrder, "Kelmora.CardSortingOrder")
ENGINE_DEFINE_TYPE(CardController, "Kelmora.CardController")
ENGINE_DEFINE_TYPE(CardTemplate, "Kelmora.CardTemplate")
ENGINE_DEFINE_TYPE(CardEnergy, "Kelmora.CardEnergy")
ENGINE_DEFINE_TYPE(CardGrid, "Kelmora.CardGrid")
ENGINE_DEFINE_TYPE(AllyPos, "Kelmora.AllyPos")

namespace {
engine::GameObject* ParentObject(const engine::Component& c) {
  auto* p = c.transform()->parent();
  return p ? p->gameObject() : nullptr;
}

// A null renderer is skipped, so callers can pass the result of GetComponent unchecked.
void SetSpriteLayer(engine::SpriteRenderer* r, const std::string& layer, int order) {
  if (!r) return;
  r->sortingLayerName = layer;
  r->sortingOrder = order;
}

// A text draws at its own order through a canvas of its own that overrides the sorting.
void SetTextLayer(engine::Text* t, int layer_id, int order) {
  if (!t) return;
  auto* canvas = t->GetComponent<engine::Canvas>();
  // The canvas is added on the first sort and found again on later ones, so repeated sorts reuse
  // it.
  if (!canvas) canvas = t->gameObject()->AddComponent<engine::Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingLayerName = engine::SortingLayer::IDToName(layer_id);
  canvas->sortingOrder = order;
}
}  // namespace

void CardAnchor::Reflect(engine::ClassBuilder<CardAnchor>& c) {
  c.Field("SortingOrder", &CardAnchor::SortingOrder);
}

// --- CardSortingOrder ---

engine::GameObject* CardSortingOrder::CardFaceObject() const {
  // The assigned renderer wins; without it the first child that carries a Card is taken. The
  // result is null when neither exists.
  if (CardEntity) return CardEntity->gameObject();
  for (auto* child : battle::Children(gameObject()))
    if (child->GetComponent<Card>()) return child;
  return nullptr;
}

template <typename F>
void CardSortingOrder::ForEachPart(const std::string& name, F&& f) {
  auto* face = CardFaceObject();
  // A part found on the face itself ends the search, so parts of the same name on the template and
  // its instances keep the order they had.
  if (auto* own = battle::ChildNamed(face, name)) {
    f(own);
    return;
  }
  if (auto* t = battle::ChildNamed(Tamplate.get(), name)) f(t);
  for (auto* inst : battle::ChildrenContaining(face, battle::kTamplate))
    if (auto* part = battle::ChildNamed(inst, name)) f(part);
}

void CardSortingOrder::ResortSprite(const std::string& name, int order, const std::string& layer) {
  ForEachPart(name, [&](engine::GameObject* go) {
    SetSpriteLayer(go->GetComponent<engine::SpriteRenderer>(), layer, order);
  });
}

void CardSortingOrder::ResortText(const std::string& name, int order, const std::string& layer) {
  int id = engine::SortingLayer::NameToID(layer);
  ForEachPart(name,
              [&](engine::GameObject* go) { SetTextLayer(go->GetComponent<engine::Text>(), id, order); });
}

void CardSortingOrder::Sort(const std::string& layerName) {
  const std::string L = layerName.empty() ? "UI" : layerName;
  const int S = SortingOrder;
  // CardEntity is sorted directly, since it is the face itself and not one of the named parts.
  SetSpriteLayer(CardEntity.get(), L, S + 1);
  // Offsets are relative to SortingOrder. With a base of 10 the shadow draws at 10, the face and
  // YellowGlow at 11, the frames at 12, the icons, signs and texts at 13, SelectedGlow at 14, and
  // EffectGlow and LockGlow at 15. The parts span six orders, so neighbouring cards need bases at
  // least 6 apart to keep their parts from interleaving.
  static const std::pair<const char*, int> kParts[] = {
      {"Shadow", 0},     {"YellowGlow", 1}, {"SelectedGlow", 4}, {"EffectGlow", 5},
      {"LockGlow", 5},   {"NameFrame", 2},  {"BTypeFrame", 2},   {"MTypeFrame", 2},
      {"STypeFrame", 2}, {"Quality", 3},    {"RoleIcon", 3},     {"TypeIcon", 3},
  };
  for (const auto& [name, offset] : kParts) ResortSprite(name, S + offset, L);
  // Signs are looked up by their object's name, so equally named signs on template instances are
  // sorted along with the one in the array.
  for (const auto& sign : SignArray)
    if (sign) ResortSprite(sign->gameObject()->name(), S + 3, L);
  ResortText("Name", S + 3, L);
  ResortText("Number", S + 3, L);
}

// Stamps sit one above the icons and level with SelectedGlow. Only their order is set; the sorting
// layer stays as it was.
void CardSortingOrder::StampSort() {
  for (auto* stamp : battle::Children(Pivot.get()))
    if (auto* r = stamp->GetComponent<engine::SpriteRenderer>()) r->sortingOrder = SortingOrder + 4;
}

// Without a parent or an anchor the current SortingOrder is kept, so a card outside a slot uses
// its own value.
void CardSortingOrder::ReadAnchor() {
  if (auto* parent = ParentObject(*this))
    if (auto* anchor = parent->GetComponent<CardAnchor>()) SortingOrder = anchor->SortingOrder;
}

// Counting the children here keeps the first Update from taking stamps that were there from the
// beginning for a change.
void CardSortingOrder::Awake() { PivotChild = Pivot ? Pivot->transform()->childCount() : 0; }

void CardSortingOrder::Start() {
  // The anchor is read first because both passes below compute their orders from SortingOrder.
  ReadAnchor();
  StampSort();
  Sort("UI");
  // The callback is moved out of the member before the call, so it runs once and a new one stored
  // during the call is not overwritten.
  if (auto cb = std::move(onComplete)) cb->Call({});
}

void CardSortingOrder::Update() {
  // Anchor, parts and stamps are redone together, as the card may have moved to a slot with
  // another base order. Clearing the flag at the end merges several requests made before this
  // Update into one pass.
  if (NeedResort) {
    ReadAnchor();
    Sort("UI");
    StampSort();
    NeedResort = false;
  }
  int n = Pivot ? Pivot->transform()->childCount() : 0;
  // Only the number of children is compared. Swapping one stamp for another between two updates
  // goes unnoticed, and such a change needs NeedResort.
  if (n != PivotChild) {
    StampSort();
    PivotChild = n;
  }
}

void CardSortingOrder::Reflect(engine::ClassBuilder<CardSortingOrder>& c) {
// The macro registers each field under its exact member name, so renaming a member also renames it
// for whatever looks it up by name.
#define KELMORA_FIELD(n) c.Field(#n, &CardSortingOrder::n);
  KELMORA_FIELD(CardEntity)
  KELMORA_FIELD(CardView)
  KELMORA_FIELD(SortingLayer)
  KELMORA_FIELD(SortingOrder)
  KELMORA_FIELD(Shadow)
  KELMORA_FIELD(YellowGlow)
  KELMORA_FIELD(SelectedGlow)
  KELMORA_FIELD(Quality)
  KELMORA_FIELD(NameFrame)
  KELMORA_FIELD(RoleIcon)
  KELMORA_FIELD(BTypeFrame)
  KELMORA_FIELD(MTypeFrame)
  KELMORA_FIELD(STypeFrame)
  KELMORA_FIELD(TypeIcon)
  KELMORA_FIELD(EffectGlow)
  KELMORA_FIELD(LockGlow)
  KELMORA_FIELD(SignArray)
  KELMORA_FIELD(Name)
  KELMORA_FIELD(Number)
  KELMORA_FIELD(Pivot)
  KELMORA_FIELD(Tamplate)
  KELMORA_FIELD(NeedResort)
  KELMORA_FIELD(PivotChild)
  KELMORA_FIELD(onComplete)
#undef KELMORA_FIELD
  c.Method("Sort", &CardSortingOrder::Sort);
}

// --- CardController ---

void CardController::Awake() { cardEntity = engine::Handle<Card>(GetComponent<Card>()); }

CardSortingOrder* CardController::ParentSorting() const {
  auto* parent = ParentObject(*this);
  return parent ? parent->GetComponent<CardSortingOrder>() : nullptr;
}

// This only stores the callback; the layering is done by the parent's Start, which calls it
// afterwards. Without a CardSortingOrder on the parent the callback is dropped.
void CardController::Sort(engine::Callback onComplete) {
  if (auto* s = ParentSorting()) s->onComplete = std::move(onComplete);
}

void CardController::Resort() {
  if (auto* s = ParentSorting()) {
    // The component is enabled along with the flag because its Update is what carries out the
    // request.
    s->set_enabled(true);
    s->NeedResort = true;
  }
}

void CardController::SetBurning(float value) {
  if (cardEntity) cardEntity->BurningAmount = battle::SmoothStep01(value);
}

// Besides the renderer, the matching entry in the card's SpriteObjects gets the new texture, which
// keeps the two in agreement. The search stops at the first entry for this renderer, and a null
// sprite changes nothing.
void CardController::SetSprite(engine::SpriteRenderer* renderer, std::shared_ptr<engine::Sprite> sprite) {
  if (!sprite || !renderer) return;
  renderer->sprite = sprite;
  if (!cardEntity) return;
  for (auto& e : cardEntity->SpriteObjects)
    if (e && e->Sprite.get() == renderer) {
      e->Value = sprite->texture;
      return;
    }
}

void CardController::SetDisplayOrder(int order, bool transform_change) {
  if (cardEntity) cardEntity->SetDisplayOrder(order, transform_change);
  // Order is recorded even without a card, so GetDisplayOrder returns the last value asked for.
  Order = order;
}

void CardController::SetOpacity(float opacity) {
  if (cardEntity) cardEntity->SetOpacity(opacity);
}

void CardController::SetBurnOpacity(float opacity) {
  if (cardEntity) cardEntity->SetBurnOpacity(opacity);
}

void CardController::SetHighLighted(bool flag) {
  if (cardEntity) cardEntity->SetHighLighted(flag);
}

void CardController::SetGray(bool flag) {
  // Writing the bound as i + 1 < size also covers an instance without children, where size - 1
  // would wrap around in an unsigned type.
  for (auto* inst : battle::ChildrenContaining(gameObject(), battle::kTamplateClone)) {
    auto parts = battle::Children(inst);
    // The last child of an instance is never greyed.
    for (size_t i = 0; i + 1 < parts.size(); ++i)
      if (auto* r = parts[i]->GetComponent<engine::SpriteRenderer>())
        r->material()->SetInt("_ShowGrayScale", flag ? 1 : 0);
  }
}

void CardController::SetCardImage(std::shared_ptr<engine::Sprite> image) {
  if (image && cardEntity) cardEntity->SetArtImage(image->texture);
}

void CardController::SetCardCover(std::shared_ptr<engine::Sprite> cover) {
  if (cover && cardEntity) cardEntity->SetCoverImage(cover->texture);
}

void CardController::Reflect(engine::ClassBuilder<CardController>& c) {
  c.Field("cardEntity", &CardController::cardEntity);
  c.Field("Shadow", &CardController::Shadow);
  c.Field("YellowGlow", &CardController::YellowGlow);
  c.Field("Order", &CardController::Order);
  // Reading returns the stored BurningAmount, which has been through SmoothStep01, so it can
  // differ from the value last set.
  c.Property(
      "Burning", [](CardController& cc) { return cc.cardEntity ? cc.cardEntity->BurningAmount : 0.0f; },
      &CardController::SetBurning);
  c.Method("Sort", &CardController::Sort);
  c.Method("Resort", &CardController::Resort);
  c.Method("SetSprite", &CardController::SetSprite);
  c.Method("SetDisplayOrder", &CardController::SetDisplayOrder);
  c.Method("GetDisplayOrder", &CardController::GetDisplayOrder);
  c.Method("SetOpacity", &CardController::SetOpacity);
  c.Method("SetBurnOpacity", &CardController::SetBurnOpacity);
  c.Method("SetHighLighted", &CardController::SetHighLighted);
  c.Method("SetGray", &CardController::SetGray);
  c.Method("SetCardImage", &CardController::SetCardImage);
  c.Method("SetCardCover", &CardController::SetCardCover);
}

// --- CardEnergy ---

void CardEnergy::Sort() {
  const int E = SortingOrder;
  if (auto* b = battle::ChildNamed(gameObject(), "HourglassBottom"))
    SetSpriteLayer(b->GetComponent<engine::SpriteRenderer>(), "UI", E + 3);
  if (auto* h = battle::ChildNamed(gameObject(), "Hourglass"))
    SetSpriteLayer(h->GetComponent<engine::SpriteRenderer>(), "UI", E + 4);
  if (auto* t = battle::ChildNamed(gameObject(), "EnergyCount"))
    SetTextLayer(t->GetComponent<engine::Text>(), engine::SortingLayer::NameToID("UI"), E + 4);
}

void CardEnergy::Start() {
  // The CardSortingOrder is expected exactly two levels up. If it is not there, the hourglass
  // keeps its own SortingOrder. The value is copied here, so a later change of the card's base
  // order does not reach it by itself.
  auto* p = transform()->parent();
  auto* root = p ? p->parent() : nullptr;
  if (auto* s = root ? root->gameObject()->GetComponent<CardSortingOrder>() : nullptr)
    SortingOrder = s->SortingOrder;
  Sort();
}

void CardEnergy::SetStencil(int stencilOrder, int) {
  auto* child = battle::ChildNamed(gameObject(), "EnergyCount");
  auto* text = child ? child->GetComponent<engine::Text>() : nullptr;
  if (!text) return;
  // The stencil values go to the material that fonts_ supplies for this text, and OnDestroy
  // releases fonts_. With the equal comparison the digits draw only where the stencil buffer
  // already holds stencilOrder.
  auto m = fonts_.Of(text);
  m->SetInt("_Stencil", stencilOrder);
  m->SetInt("_StencilComp", battle::kStencilCompEqual);
}

void CardEnergy::SetEnergyCount(const std::string& count) {
  if (EnergyCount) EnergyCount->text = count;
}

void CardEnergy::PlayEnergyCount() {
  if (!EnergyCount) return;
  if (auto* a = EnergyCount->GetComponent<engine::Animation>()) a->Play("energyCountScale");
}

void CardEnergy::Reflect(engine::ClassBuilder<CardEnergy>& c) {
  c.Field("SortingLayer", &CardEnergy::SortingLayer);
  c.Field("SortingOrder", &CardEnergy::SortingOrder);
  c.Field("HourglassBottom", &CardEnergy::HourglassBottom);
  c.Field("Hourglass", &CardEnergy::Hourglass);
  c.Field("EnergyCount", &CardEnergy::EnergyCount);
  c.Method("SetStencil", &CardEnergy::SetStencil);
  c.Method("SetEnergyCount", &CardEnergy::SetEnergyCount);
  c.Method("PlayEnergyCount", &CardEnergy::PlayEnergyCount);
}

// --- CardGrid ---

void CardGrid::Awake() {
  group = engine::Handle<engine::GridLayoutGroup>(GetComponent<engine::GridLayoutGroup>());
}

// Scale and spacing are picked by count first and digitCount second: count 3 with digitCount 9
// gives 0.5, with 3 gives 0.75, and with anything else 0.55. A count outside 1 to 3 leaves the
// grid as it was.
void CardGrid::Sort(int digitCount, int count) {
  float scale = 0, spacing = 0;
  if (count == 3) {
    scale = digitCount == 9 ? 0.5f : digitCount == 3 ? 0.75f : 0.55f;
    spacing = -3.9f;
  } else if (count == 2) {
    scale = digitCount == 6 ? 0.7f : 0.75f;
    spacing = digitCount == 6 ? 19.98f : 18.1f;
  } else if (count == 1) {
    scale = 1;
    spacing = 2.31f;
  } else {
    return;
  }
  for (auto* child : battle::Children(gameObject()))
    child->transform()->set_localScale({scale, scale, scale});
  // The children are scaled even when the object has no layout group; only the spacing needs one.
  if (group) group->spacing = {spacing, 5};
}

void CardGrid::Reflect(engine::ClassBuilder<CardGrid>& c) { c.Method("Sort", &CardGrid::Sort); }

// --- AllyPos ---

void AllyPos::Awake() {
  // The order in which children are appended decides the numbers that GetPos answers to.
  for (auto* child : battle::Children(gameObject())) AllyPosList.emplace_back(child);
}

engine::GameObject* AllyPos::GetPos(int index) const {
  // Index 2 maps to the first entry. With three entries 2 to 4 are valid, while 1 and 5 give null.
  int i = index - 2;
  if (i < 0 || i >= static_cast<int>(AllyPosList.size())) return nullptr;
  return AllyPosList[static_cast<size_t>(i)].get();
}

void AllyPos::Reflect(engine::ClassBuilder<AllyPos>& c) {
  c.Field("AllyPosList", &AllyPos::AllyPosList);
  c.Method("GetPos", &AllyPos::GetPos);
  c.Method("Awake", &AllyPos::Awake);
}

}  // namespace Kelmora
