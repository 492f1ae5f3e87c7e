-- Sample game: a small battle from templates beside the scripts. Two rows of cards in their slots,
-- layered from the slot order, one burning away; an avatar that attacks, lights up above the cards
-- and turns white; the speed banner.
SampleBattle = {}

local function Material()
  return Engine.Material.New(Engine.Shader.Find("Sprites/Default"))
end

function SampleBattle.Start()
  local field = Kelmora.TemplateUtility.Instantiate("battle/Battlefield.json")
  if field == nil then return end
  local faceMat, spriteMat = Material(), Material()
  local last
  for i = 1, 6 do
    local card = Kelmora.TemplateUtility.Instantiate("battle/BattleCard.json")
    card.transform:SetParent(field.transform:Find("Slot" .. i), false)
    local face = card.transform:Find("Root/Face").gameObject
    local c = face:GetComponent("Kelmora.Card")
    c.BaseCardFaceMat = faceMat
    c.BaseSpriteMat = spriteMat
    card:SetActive(true)
    local ctl = face:GetComponent("Kelmora.CardController")
    ctl:Sort(function() print("SampleBattle: card " .. i .. " layered") end)
    ctl:SetDisplayOrder(i * 10, true)
    last = ctl
  end
  last:SetHighLighted(true)

  local avatar = Kelmora.TemplateUtility.Instantiate("battle/Avatar.json")
  local anim = avatar:GetComponent("Kelmora.AnimationController")
  anim.IsInBattle = true
  print(string.format("SampleBattle: the attack lasts %.1f s", anim:Play("attack", false)))
  anim.AvatarController:HighLight(true)

  field.transform:Find("Banner").gameObject:GetComponent("Kelmora.SpeedCompare"):Init(120, 100, true, 1.2)

  Engine.Task.Start(function()
    for k = 1, 10 do
      Engine.Task.WaitSeconds(0.05)
      last.Burning = k / 10
    end
    anim.AvatarController:TurnWhite(true, 0.3)
    print("SampleBattle: the last card burnt away")
  end)
end
