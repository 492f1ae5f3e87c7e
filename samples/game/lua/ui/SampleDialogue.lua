-- A dialogue line revealed by the typewriter, keyword links that explain themselves, a hyperlink,
-- a name field and a "Next" button that also knows a long press.
local SampleDialogue = {}

local lines = {
  "勇者，欢迎来到 <color=#ffd54a>Kelmora</color>。",
  "Brave one, the road ahead is long.",
  "按住按钮跳过 — hold the button to skip.",
}

function SampleDialogue:Awake()
  self.line = 1
  local c = self.components
  c.Line:SetScrollText(lines[self.line])
  local next = Kelmora.UIEventListener.Get(c.Next.gameObject)
  next.onClick = function() self:Next() end
  next.onLongPress = function()
    c.Line:ForceFullText()
    print("SampleDialogue: long press, the whole line shows")
  end
  LuaEventManager.AddListener("SHOW_KEYWORD_EXPLAIN", function(_, id)
    print("SampleDialogue: explain keyword " .. tostring(id))
  end)
  LuaEventManager.AddListener("INPUTFIELD_ENDEDIT", function()
    print("SampleDialogue: name is now '" .. c.Name:GetText() .. "'")
  end)
end

function SampleDialogue:Next()
  local c = self.components
  if not c.Line.IsFullText then
    c.Line:ForceFullText()
    return
  end
  self.line = self.line % #lines + 1
  c.Line.IsFullText = false
  c.Line:SetScrollText(lines[self.line])
  print("SampleDialogue: line " .. self.line)
end

return SampleDialogue
