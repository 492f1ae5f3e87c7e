-- A window with a title, an icon, a red-dot badge and one item.
local SampleWindow = {}

function SampleWindow:Awake()
  local parts = {}
  for name in pairs(self.components) do
    parts[#parts + 1] = name
  end
  table.sort(parts)
  print("SampleWindow awake with parts " .. table.concat(parts, ", ") .. "; red dots: " .. #self.redDots)
  -- The badge shows while there is something new to look at.
  self.redDots[1]:SetVisible(true)
end

return SampleWindow
