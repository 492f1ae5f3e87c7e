-- Sample game: a small battle from templates beside the scripts. Two rows of cards in their slots,
-- layered from the slot order, each with its artwork in the card face shader, a ribbon the card's
-- stencil cuts at its edge, one highlighted and one burning away; an avatar that attacks, lights
-- up above the cards and turns white; the speed banner. The templates and textures are content
-- (content/Battle/): from the bundles in a release start or with --bundles, else read from the folder.
SampleBattle = {}

local function Make(name) return SampleContent.Make("Battle/Prefab/" .. name) end
local shown = {}  -- the battle's root objects, for Stop

-- Each card's artwork, name, cost, attack and health.
local CARDS = {
  { "art_ember", "Ember Drake", 5, 6, 4 }, { "art_frost", "Frost Peak", 3, 2, 5 },
  { "art_grove", "Old Grove", 2, 1, 3 }, { "art_tide", "Tide Caller", 4, 3, 3 },
  { "art_frost", "Ice Warden", 6, 5, 7 }, { "art_ember", "Cinder Imp", 1, 2, 1 },
}
-- The card's texts, by their paths below its face; the card clips them with its stencil.
local TEXTS = { "Name", "Number", "Number/Attack", "Number/Health" }

-- `done` (optional) runs once the battle is over, or at once when there is no battle.
function SampleBattle.Start(done)
  done = done or function() end
  local field = Make("Battlefield")
  if field == nil then return done() end
  shown = { field }
  local arts = Make("CardArt"):GetComponent("Kelmora.UIDynamic")
  arts:Generate()
  local faceMat = Engine.Material.New(Engine.Shader.Find("Custom/CardFace"))
  local spriteMat = Engine.Material.New(Engine.Shader.Find("Sprites/Default"))
  local cards = {}
  for i = 1, 6 do
    local card = Make("BattleCard")
    card.transform:SetParent(field.transform:Find("Slot" .. i), false)
    local face = card.transform:Find("Face").gameObject
    local c = face:GetComponent("Kelmora.Card")
    c.BaseCardFaceMat = faceMat
    c.BaseSpriteMat = spriteMat
    -- The ribbon draws only where its card is (the stencil's "equal" test).
    local ribbon = Kelmora.CustomSpriteParam.New()
    ribbon.Key = "ribbon"
    ribbon.Sprite = face.transform:Find("Ribbon").gameObject:GetComponent("engine.SpriteRenderer")
    ribbon.Scale = Engine.Vector2(10, 10)
    c.SpriteObjects = { ribbon }
    local data, texts = CARDS[i], {}
    for k, path in ipairs(TEXTS) do
      local entry = Kelmora.TextParam.New()
      entry.Key = path
      entry.TextObject = face.transform:Find(path).gameObject:GetComponent("engine.Text")
      entry.TextObject.text = tostring(data[k + 1])
      texts[k] = entry
    end
    c.TextObjects = texts
    card:SetActive(true)
    local ctl = face:GetComponent("Kelmora.CardController")
    ctl:SetCardImage(arts:Get(CARDS[i][1]))
    ctl:Sort(function() print("SampleBattle: card " .. i .. " layered") end)
    ctl:SetDisplayOrder(i * 10, true)
    cards[i] = ctl
  end
  cards[5]:SetHighLighted(true)
  local last = cards[6]
  local lastFace = last.gameObject:GetComponent("Kelmora.Card")
  -- The burn eats the face; its badges and texts fade in step with what is left of it.
  local function Burn(amount)
    last.Burning = amount
    last:SetBurnOpacity(1 - lastFace.BurningAmount)
  end

  local avatar = Make("Avatar")
  shown[2] = avatar
  local anim = avatar:GetComponent("Kelmora.AnimationController")
  anim.IsInBattle = true
  print(string.format("SampleBattle: the attack lasts %.1f s", anim:Play("attack", false)))
  anim.AvatarController:HighLight(true)

  field.transform:Find("Banner").gameObject:GetComponent("Kelmora.SpeedCompare"):Init(120, 100, true, 1.2)

  Engine.Task.Start(function()
    -- Half burnt for a while, then gone.
    for k = 1, 5 do
      Engine.Task.WaitSeconds(0.05)
      Burn(k / 10)
    end
    Engine.Task.WaitSeconds(0.8)
    for k = 6, 10 do
      Engine.Task.WaitSeconds(0.05)
      Burn(k / 10)
    end
    anim.AvatarController:TurnWhite(true, 0.3)
    local badge = last.transform:Find("frameTamplate(Clone)/Quality").gameObject:GetComponent("engine.SpriteRenderer")
    local name = lastFace.TextObjects[1].TextObject
    print(string.format("SampleBattle: the last card burnt away, its badges at %.2f, its name at %.2f",
      badge.color.a, name.color.a))
    Engine.Task.WaitSeconds(0.5)
    done()
  end)
end

-- Ends the battle: its field, cards and avatar go.
function SampleBattle.Stop()
  for _, o in ipairs(shown) do Engine.Object.Destroy(o) end
  shown = {}
end
