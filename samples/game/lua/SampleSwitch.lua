-- Sample game: leaving one scene for the next through the transition screen. Its camera freezes
-- the last picture and burns it away over the black mask; the ring fills while the next scene
-- loads, and its pieces light up white as the ring reaches them; then the screen fades out over
-- the new scene. The screen's template and art are content (content/Prefab/Mask/).
SampleSwitch = {}

-- Each piece's angle from the top of the ring (clockwise from Piece1 at the top) gives the
-- progress at which the ring, filling up both sides from the bottom, reaches it.
local function Reached(i)
  local angle = (i - 1) * 45
  if angle > 180 then angle = 360 - angle end
  return 1 - angle / 180
end

-- The screen fades its ring, symbol and tip itself; the track and the pieces go with them.
local function FadeOut(renderers, seconds)
  local from = {}
  for i, r in ipairs(renderers) do from[i] = r.color end
  Engine.Task.Start(function()
    local t = 0
    while t < seconds do
      Engine.Task.NextFrame()
      t = t + Engine.Time.deltaTime
      for i, r in ipairs(renderers) do
        local c = from[i]
        r.color = Engine.Color(c.r, c.g, c.b, c.a * math.max(0, 1 - t / seconds))
      end
    end
  end)
end

-- `leave()` ends the old scene once its picture is frozen; `load(ready)` starts the next one and
-- calls `ready(start)` when it is there; `start()` runs once the screen has faded over it.
function SampleSwitch.Start(leave, load)
  local screen = SampleContent.Make("Prefab/Mask/SceneSwitch")
  if screen == nil then
    leave()
    return load(function(start) start() end)
  end
  local ctl = screen:GetComponent("Kelmora.SceneSwitchController")
  ctl.Circle.sharedMaterial = Engine.Material.New(Engine.Shader.Find("Custom/UI/ProgressRing"))
  ctl:SetMode(0, "Entering the second scene")
  local exited, loaded, start = false, false, nil
  ctl:Exit(function()
    print("SampleSwitch: the last picture of the battle is frozen")
    leave()
    ctl:UpdateProgress(0.5)
    load(function(next)
      loaded, start = true, next
      ctl:UpdateProgress(1)
    end)
  end, function()
    exited = true
    print("SampleSwitch: the battle has burnt away")
  end, false)

  Engine.Task.Start(function()
    local find = function(path) return screen.transform:Find("BlackMask/" .. path).gameObject end
    local pieces, lit, rest = {}, {}, { find("Track"):GetComponent("engine.SpriteRenderer") }
    for i = 1, 8 do
      pieces[i] = find("Pieces/Piece" .. i)
      rest[i + 1] = pieces[i]:GetComponent("engine.SpriteRenderer")
    end
    Engine.Task.WaitFor(function()
      if not ctl.BlackMask.gameObject.activeSelf then return false end
      for i = 1, 8 do
        if not lit[i] and ctl:GetActualProgress() >= Reached(i) - 0.001 then
          pieces[i]:GetComponent("RingPiece"):TurnWhite(0.4)
          lit[i] = true
          lit.count = (lit.count or 0) + 1
        end
      end
      return exited and loaded and ctl:ProgressDone() and lit.count == 8
    end)
    print(string.format("SampleSwitch: the ring is full (%.2f), its %d pieces lit", ctl:GetActualProgress(), lit.count))
    Engine.Task.WaitSeconds(0.4)  -- the full ring, held a moment
    FadeOut(rest, 0.5)
    ctl:Enter(function()
      print("SampleSwitch: the transition screen fades out over the next scene")
      Engine.Task.Start(function()
        Engine.Task.WaitSeconds(0.6)  -- the black mask's fade, then the screen goes
        start()
      end)
    end)
  end)
end
