-- A palace view from the bundles, shown when the player presses P: its wall, path and hedge scroll
-- their textures at three speeds while an orb turns; a tutorial overlay darkens the view but for a
-- hole over the play button; the view's camera pans with W/A/S/D and zooms with I/O.
SampleScenery = {}

local KEY_P = 112 -- Engine's key code of P (as the letters' codes: 'a' is 97)
local WRAP_REPEAT = 0

local function Part(root, path)
  return root.transform:Find(path).gameObject
end

function SampleScenery.Show()
  local root = Kelmora.GameFacade.Instance.AssetManager:LoadSync("Prefab/World/SampleScenery")
  if root == nil then
    print("SampleScenery: the palace view comes from the bundles; none in this start")
    return
  end
  -- The scrolling layers' textures repeat, so an offset slides them round.
  for _, name in ipairs({ "Wall", "Path", "Hedge" }) do
    Part(root, name):GetComponent("engine.SpriteRenderer").sprite.texture.wrapMode = WRAP_REPEAT
  end
  -- The view's camera draws into a texture that a frame in the interface shows.
  local target = Engine.RenderTexture.New(464, 280, 24)
  local camera = Part(root, "SceneryCamera")
  camera:GetComponent("engine.Camera").targetTexture = target
  Part(root, "View/Frame/Picture"):GetComponent("engine.RawImage").texture = target
  root:GetComponent("Kelmora.PalaceController").RollStart = true

  -- The guide: a dark overlay whose mask texture cuts a hole round the button.
  local overlay = Part(root, "Guide/Rect"):GetComponent("engine.SpriteRenderer")
  local hole = Engine.Material.New(Engine.Shader.Find("Custom/UI/HoleMask"))
  hole:SetTexture("_Mask", overlay.sprite.texture)
  overlay.sharedMaterial = hole
  local button = Part(root, "Play")
  Part(root, "Guide"):GetComponent("Kelmora.GuideMask"):ShowRectMask(Engine.Vector2(170, 70), button.transform.position)
  print("SampleScenery: the palace rolls; the guide shows the play button")

  -- Tells where the keyboard left the camera once it stops moving.
  local lens = camera:GetComponent("engine.Camera")
  local last, size, moving = camera.transform.position, lens.orthographicSize, false
  UpdateBeat:Add(function()
    local now = camera.transform.position
    if now.x ~= last.x or now.y ~= last.y or lens.orthographicSize ~= size then
      last, size, moving = now, lens.orthographicSize, true
    elseif moving then
      moving = false
      print(string.format("SampleScenery: the camera rests at x=%.2f y=%.2f, %.2f high", now.x, now.y, 2 * size))
    end
  end)
end

function SampleScenery.Start()
  local shown = false
  UpdateBeat:Add(function()
    if not shown and Engine.Input.GetKeyDown(KEY_P) then
      shown = true
      SampleScenery.Show()
    end
  end)
end
