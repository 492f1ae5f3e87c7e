-- Sample game: the entry points the host calls (GameStart, Update) and an event dispatcher.
require "LuaEventManager"
require "SampleNet"
require "SampleBundles"
require "SampleStair"
require "SampleContent"
require "SampleBattle"
require "SampleScenery"
require "SampleSwitch"
require "ui.UIFramework"

local frames = 0
local ticks = 0

function GameStart()
  print("GameStart: the scripts are running on " .. (Engine.Application.isMobilePlatform and "a phone" or "the desktop"))
  local facade = Kelmora.GameFacade.Instance
  print("GameStart: registry object holds " .. tostring(facade))

  LuaEventManager.AddListener("GAME_FOCUS_GAME", function() print("the game has the focus") end)
  LuaEventManager.AddListener("GAME_CLOSE_GAME", function(_, code) print("the game closes (" .. tostring(code) .. "), goodbye") end)

  -- A window template bound to its Lua class; its files lie beside the development scripts, so
  -- only a development start has them.
  if not Kelmora.GameFacade.Instance.ConstManager.LoadFromBundle then
    Kelmora.TemplateUtility.Instantiate("ui/SampleWindow.json")
    Kelmora.TemplateUtility.Instantiate("ui/SampleDialogue.json")
    Kelmora.TemplateUtility.Instantiate("ui/SampleList.json")
    SampleStair.Start()
  end

  SampleNet.Start()

  -- A small battle, in every start (its content comes with the bundles); then the transition
  -- screen to templates, an atlas, sprites and a second scene from asset bundles (with --bundles).
  SampleBattle.Start(function() SampleSwitch.Start(SampleBattle.Stop, SampleBundles.Start) end)
  -- A scrolling palace view with a guide overlay and a keyboard camera, from the bundles (key P).
  SampleScenery.Start()

  -- A looped one-second timer.
  Kelmora.Timer.Register(1, function()
    ticks = ticks + 1
    print(string.format("timer: tick %d at %.1f s", ticks, Engine.Time.time))
  end, nil, true)

  -- A frame task that waits, then sends an event through the host's bus.
  Engine.Task.Start(function()
    Engine.Task.WaitSeconds(2.5)
    Kelmora.EventManager.instance:SendEvent("SAMPLE_HELLO", nil, { "from a frame task", 42 })
  end)

  UpdateBeat:Add(function(dt, unscaled) frames = frames + 1 end)
end

function Update()
  -- Shows as a span inside the host's "Lua Update" when the start records a trace (--trace).
  Kelmora.AppUtility.BeginSample("GameStart.Update")
  if frames > 0 and frames % 60 == 0 then
    print(string.format("Update: %d frames", frames))
  end
  Kelmora.AppUtility.EndSample()
end
