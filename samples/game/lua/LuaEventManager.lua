-- The scripts' event dispatcher: the host hands every event to LuaEventManager.SendEvent.
LuaEventManager = { listeners = {} }

function LuaEventManager.AddListener(eventType, fn)
  local list = LuaEventManager.listeners[eventType] or {}
  list[#list + 1] = fn
  LuaEventManager.listeners[eventType] = list
end

function LuaEventManager.SendEvent(eventType, sender, ...)
  local args = { ... }
  for i = 1, select("#", ...) do args[i] = tostring(args[i]) end
  print("event " .. eventType .. "(" .. table.concat(args, ", ") .. ")")
  for _, fn in ipairs(LuaEventManager.listeners[eventType] or {}) do
    fn(sender, ...)
  end
end
