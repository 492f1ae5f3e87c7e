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
  -- Network traffic has listeners of its own (SampleNet); the net log would print every frame.
  if eventType ~= "NET_LOG_TRACK" and eventType ~= "CLIENT_NET_RECEIVED" then
    print("event " .. eventType .. "(" .. table.concat(args, ", ") .. ")")
  end
  for _, fn in ipairs(LuaEventManager.listeners[eventType] or {}) do
    fn(sender, ...)
  end
end
