-- The binding's script-side runtime, run once when the Lua host starts, before GameStart.lua.
-- It defines the beats that the loop driver raises: UpdateBeat every frame (frame time,
-- unscaled frame time), LateUpdateBeat every late frame, FixedUpdateBeat every physics step
-- (step length). Scripts add listeners with Beat:Add(fn[, self]) and remove them with
-- Beat:Remove(fn[, self]).

local Beat = {}
Beat.__index = Beat

function Beat.New(name)
  return setmetatable({ name = name, listeners = {}, dirty = false }, Beat)
end

function Beat:Add(fn, obj)
  assert(type(fn) == "function", "Beat:Add needs a function")
  self.listeners[#self.listeners + 1] = { fn = fn, obj = obj }
end

-- Removal during a raise only marks the listener; the list is compacted afterwards.
function Beat:Remove(fn, obj)
  for _, l in ipairs(self.listeners) do
    if l.fn == fn and l.obj == obj and not l.removed then
      l.removed = true
      self.dirty = true
      return true
    end
  end
  return false
end

function Beat:Count()
  local n = 0
  for _, l in ipairs(self.listeners) do
    if not l.removed then n = n + 1 end
  end
  return n
end

local traceback = debug.traceback
local report = Engine.Debug.LogError

-- One failing listener is reported with its traceback; the others still run.
function Beat:Raise(...)
  local listeners = self.listeners
  for i = 1, #listeners do
    local l = listeners[i]
    if not l.removed then
      local ok, err
      if l.obj ~= nil then
        ok, err = xpcall(l.fn, traceback, l.obj, ...)
      else
        ok, err = xpcall(l.fn, traceback, ...)
      end
      if not ok then report(self.name .. ": " .. tostring(err)) end
    end
  end
  if self.dirty then
    local kept = {}
    for _, l in ipairs(listeners) do
      if not l.removed then kept[#kept + 1] = l end
    end
    self.listeners = kept
    self.dirty = false
  end
end

Beat.__call = Beat.Raise

BindBeat = Beat
UpdateBeat = Beat.New("UpdateBeat")
LateUpdateBeat = Beat.New("LateUpdateBeat")
FixedUpdateBeat = Beat.New("FixedUpdateBeat")
