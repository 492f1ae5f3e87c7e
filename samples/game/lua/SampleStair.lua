-- The stair scene on a loop: roll, level the run ahead, split it, choose a branch, roll again. A drag
-- across the top of the screen pans it sideways, within its limits, like a world map.
SampleStair = {}

local function PanByDrag(root)
  local map = root:AddComponent("Kelmora.MapMove")
  map:SetHorizonValue(-3, 3)
  map:SetVerticalValue(7.2, 7.2)
  local area = Kelmora.TemplateUtility.Instantiate("ui/SampleMap.json")
  local drag = Kelmora.UIEventListener.Get(area.transform:Find("DragArea").gameObject)
  drag.onDrag = function(_, e) map:HorizonMove(e.delta.x / 100) end
  drag.onDragEnd = function()
    print(string.format("SampleStair: panned to x=%.2f", root.transform.localPosition.x))
  end
end

function SampleStair.Start()
  local root = Kelmora.TemplateUtility.Instantiate("ui/SampleStair.json")
  if not root then return end
  local stair = root:GetComponent("Kelmora.StairController")
  PanByDrag(root)
  local phase = "roll"
  local up = true
  stair:ToRoll()
  Kelmora.Timer.Register(1.5, function()
    if phase == "roll" then
      phase = "full"
      stair:ToFull()
    end
  end, nil, true)
  LuaEventManager.AddListener("STAIR_STATE_FINISH", function()
    if phase == "full" then
      phase = "divided"
      stair:ToDivide()
    elseif phase == "divided" then
      phase = "chosen"
      stair:ToChoose(up)
      print("SampleStair: chose the " .. (up and "rising" or "falling") .. " branch")
      up = not up
    elseif phase == "chosen" then
      phase = "roll"
      stair:ToRoll()
    end
  end)
end
