#pragma once
// A battlefield card's tree: the slot's base order, the layering of every part relative to it, the
// scripts' controller of the card face, the energy hourglass, the row grid and ally markers.
#include <string>
#include <vector>

#include "battle/battle_util.h"
#include "battle/card.h"
#include "engine/core/component.h"
#include "engine/core/value.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

class CardAnchor : public engine::Component {
  ENGINE_OBJECT(CardAnchor, engine::Component)

 public:
  int SortingOrder = -1;
  static void Reflect(engine::ClassBuilder<CardAnchor>& c);
};

using SpriteHandle = engine::Handle<engine::SpriteRenderer>;

class CardSortingOrder : public engine::Component {
  ENGINE_OBJECT(CardSortingOrder, engine::Component)

 public:
  SpriteHandle CardEntity;
  engine::Handle<engine::Canvas> CardView;
  std::string SortingLayer;
  int SortingOrder = 1;
  SpriteHandle Shadow, YellowGlow, SelectedGlow, Quality, NameFrame, RoleIcon, BTypeFrame, MTypeFrame,
      STypeFrame, TypeIcon, EffectGlow, LockGlow;
  std::vector<SpriteHandle> SignArray;
  engine::Handle<engine::Text> Name, Number;
  engine::Handle<engine::GameObject> Pivot;
  engine::Handle<engine::GameObject> Tamplate;
  bool NeedResort = false;
  int PivotChild = 0;
  engine::Callback onComplete;

  // Layers the whole card on `layerName` ("UI" when empty).
  void Sort(const std::string& layerName);
  void StampSort();
  void ResortSprite(const std::string& name, int order, const std::string& layer);
  void ResortText(const std::string& name, int order, const std::string& layer);
  // The object with the card face renderer.
  engine::GameObject* CardFaceObject() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override { onComplete.reset(); }
  static void Reflect(engine::ClassBuilder<CardSortingOrder>& c);

 private:
  // The named part on the card face, or else on the template object and every template instance.
  template <typename F>
  void ForEachPart(const std::string& name, F&& f);
  void ReadAnchor();
};

class CardController : public engine::Component {
  ENGINE_OBJECT(CardController, engine::Component)

 public:
  engine::Handle<Card> cardEntity;
  engine::Handle<engine::Image> Shadow, YellowGlow;
  int Order = -1;

  void Sort(engine::Callback onComplete);
  void Resort();
  void SetBurning(float value);
  void SetSprite(engine::SpriteRenderer* renderer, std::shared_ptr<engine::Sprite> sprite);
  void SetDisplayOrder(int order, bool transform_change);
  int GetDisplayOrder() const { return Order; }
  void SetOpacity(float opacity);
  void SetBurnOpacity(float opacity);
  void SetHighLighted(bool flag);
  void SetGray(bool flag);
  void SetCardImage(std::shared_ptr<engine::Sprite> image);
  void SetCardCover(std::shared_ptr<engine::Sprite> cover);

  void Awake() override;
  static void Reflect(engine::ClassBuilder<CardController>& c);

 private:
  CardSortingOrder* ParentSorting() const;
};

// Marks a decoration template instance; its sprites' private materials go with their renderers.
class CardTemplate : public engine::Component {
  ENGINE_OBJECT(CardTemplate, engine::Component)

 public:
  static void Reflect(engine::ClassBuilder<CardTemplate>&) {}
};

class CardEnergy : public engine::Component {
  ENGINE_OBJECT(CardEnergy, engine::Component)

 public:
  std::string SortingLayer;
  int SortingOrder = 1;
  SpriteHandle HourglassBottom, Hourglass;
  engine::Handle<engine::Text> EnergyCount;

  void SetStencil(int stencilOrder, int stencilOp);
  void SetEnergyCount(const std::string& count);
  void PlayEnergyCount();
  void Sort();

  void Start() override;
  void OnDestroy() override { fonts_.Release(); }
  static void Reflect(engine::ClassBuilder<CardEnergy>& c);

 private:
  battle::FontMaterials fonts_;
};

class CardGrid : public engine::Component {
  ENGINE_OBJECT(CardGrid, engine::Component)

 public:
  engine::Handle<engine::GridLayoutGroup> group;
  void Sort(int digitCount, int count);
  void Awake() override;
  static void Reflect(engine::ClassBuilder<CardGrid>& c);
};

class AllyPos : public engine::Component {
  ENGINE_OBJECT(AllyPos, engine::Component)

 public:
  std::vector<engine::Handle<engine::GameObject>> AllyPosList;
  // Ally positions are numbered from 2.
  engine::GameObject* GetPos(int index) const;
  void Awake() override;
  static void Reflect(engine::ClassBuilder<AllyPos>& c);
};

}  // namespace Kelmora
