-- The stair scene on a loop: roll, level the run ahead, split it, choose a branch, roll again.
SampleStair = {}

function SampleStair.Start()
  local root = Kelmora.TemplateUtility.Instantiate("ui/SampleStair.json")
  if not root then return end
  local stair = root:GetComponent("Kelmora.StairController")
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
