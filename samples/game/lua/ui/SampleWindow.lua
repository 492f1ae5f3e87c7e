-- A window with a title, an icon with a red-dot badge, a text in two scripts, a button and one item.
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

  self.claims = 0
  self.components.Button:AddListener(function() self:OnClaim() end)
end

function SampleWindow:OnClaim()
  self.claims = self.claims + 1
  self.components.Label.text = string.format("<color=#fff3a0>已领取 Claimed ×%d</color>", self.claims)
  self.redDots[1]:SetVisible(false)
  print("SampleWindow: claimed " .. self.claims .. " time(s)")
end

return SampleWindow
