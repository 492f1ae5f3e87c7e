-- A button sized by a fitter around its label; the input script clicks 60 px right of its centre,
-- inside the button only when the label was measured.
LuaEventManager = {}
function LuaEventManager.SendEvent() end
function GameStart()
  local root = Kelmora.TemplateUtility.Instantiate("ui/FittedButton.json")
  local button = root.transform:Find("Button"):GetComponent("engine.Button")
  button:AddListener(function() print("FittedButton: clicked") end)
end
function Update() end
