-- One entry of the sample window's list.
local SampleItem = {}

function SampleItem:Awake()
  print("SampleItem awake as " .. self.components.This.name)
end

function SampleItem:OnDestroy()
  print("SampleItem destroyed")
end

return SampleItem
