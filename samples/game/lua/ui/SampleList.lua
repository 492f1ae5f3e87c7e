-- A list of 100 entries over a pool of 12 rows that snaps to a row after a drag, and a pager of
-- four pages that a flick carries on to the next.
local SampleList = {}

local shades = {
  Engine.Color(0.2, 0.3, 0.55, 1),
  Engine.Color(0.16, 0.24, 0.45, 1),
}

function SampleList:Awake()
  local c = self.components
  local list = c.List
  -- Set before the list starts (on the next frame), which builds its pool from them.
  list.itemTemplate = Kelmora.TemplateUtility.Load("ui/SampleListItem.json")
  list.refreshItem = function(item, index) self:Refresh(item, index) end
  LuaEventManager.AddListener("SLIDE_END", function()
    print(string.format("SampleList: snapped to row %d, rows %d to %d pooled in %d items", list:GetPageIndex() + 1,
      list.firstIndex + 1, list.lastIndex + 1, list.currentItemCount))
  end)
  local pager = c.Pager
  pager.OnPageChanged = function(page)
    c.PageLabel.text = string.format("第 %d 页 Page %d / 4", page + 1, page + 1)
    print("SampleList: page " .. (page + 1))
  end
end

function SampleList:Refresh(item, index)
  item.transform:Find("Label"):GetComponent("engine.Text").text = string.format("条目 Entry %d", index + 1)
  item:GetComponent("engine.Image").color = shades[index % 2 + 1]
end

return SampleList
