-- The script side of script-bound windows and items: the host calls these when a template
-- with a LuaWindow or LuaItems component is made.

Utility = Utility or {}

function Utility.GetEmptyTable()
  return {}
end

UI = UI or {}
UI.Manager = UI.Manager or {}

-- Window and item classes live in ui/<ScriptName>.lua and return their class table.
local function LoadClass(name)
  local ok, class = pcall(require, "ui." .. name)
  if not ok then
    print("UI: no script class " .. tostring(name) .. ": " .. tostring(class))
    return nil
  end
  return class
end

function UI.Manager.GetWindow(name)
  return LoadClass(name)
end

function UI.Manager.GetItem(name)
  return LoadClass(name)
end

local function NewInstance(class, components, redDots)
  local instance = setmetatable({ components = components, redDots = redDots }, { __index = class })
  if instance.Awake then
    instance:Awake()
  end
  return instance
end

WindowBase = WindowBase or {}

function WindowBase.PreAwake(windowClass, components, redDots)
  if not windowClass then
    return nil
  end
  windowClass.instance = NewInstance(windowClass, components, redDots)
  return windowClass.instance
end

ItemBase = ItemBase or {}

function ItemBase.PreAwake(components, itemClass, redDots)
  if not itemClass then
    return nil
  end
  return NewInstance(itemClass, components, redDots)
end

function ItemBase.OnFinal(instance)
  instance.components = nil
  instance.redDots = nil
end
