-- Sample game: content from asset bundles (a development start with --bundles). Loads a template,
-- an atlas and its sprites, a single sprite and a text, then switches to the bundled second scene,
-- which has music, sounds and a film.
SampleBundles = {}

-- `ready(start)` (optional) runs once the second scene is there (or at once when there are no
-- bundles); `start()` then begins its sound and film. Without `ready` they begin at once.
function SampleBundles.Start(ready)
  ready = ready or function(start) start() end
  local facade = Kelmora.GameFacade.Instance
  local assets = facade.AssetManager
  local card = assets:LoadSync("Prefab/UI/ItemCard")
  if card == nil then
    print("SampleBundles: no bundles in this start")
    return ready(function() end)
  end
  print("SampleBundles: loaded " .. tostring(card) .. " with " .. card.transform.childCount .. " children")
  local atlas = assets:LoadAtlas("Prefab/Icon/Common_Icon")
  print("SampleBundles: atlas holder " .. tostring(atlas))
  local icon = assets:LoadSprite("Icon/Common/icon_bag", card)
  local dot = assets:LoadSprite("Icon/Common/red_dot", card)
  print("SampleBundles: atlas sprites " .. tostring(icon) .. ", " .. tostring(dot))
  local banner = assets:LoadNoAtlasSprite("Sprites/Banner", card)
  print("SampleBundles: single sprite " .. tostring(banner))
  -- Animator clips and a sprite sheet, from bundles of their own.
  local number = assets:LoadSync("Prefab/UI/FloatNumber")
  local animator = number:GetComponent("engine.Animator")
  animator:Play("Fly_Crit")
  local info = animator:GetCurrentAnimatorStateInfo(0)
  print("SampleBundles: floating number plays Fly_Crit " .. tostring(info:IsName("Fly_Crit")) .. ", " ..
    string.format("%.2f", info.length) .. " s")
  local spark = assets:LoadSync("Prefab/Effect/SparkEffect")
  local frames = spark:GetComponent("engine.FrameAnimator")
  print("SampleBundles: spark frames " .. frames.currentClip .. " looping " .. tostring(frames.isPlaying) ..
    ", " .. string.format("%.2f", frames.duration) .. " s")
  assets:LoadAsync("Prefab/UI/ItemCard", function(second)
    print("SampleBundles: a second card, loaded asynchronously: " .. tostring(second))
  end)
  facade.LevelManager:LoadLevelAsync("Second", function()
    print("SampleBundles: now in the bundled second scene")
    assets:Print()
    ready(function() SampleBundles.SoundAndFilm(assets) end)
  end)
end

-- The second scene's music (under the music settings), a unique battle sound started twice (heard
-- once), and the intro film from the package's "Movie" folder with its skip button, which clicks.
function SampleBundles.SoundAndFilm(assets)
  local music = assets:LoadSync("Prefab/Audio/Music")
  print("SampleBundles: music " .. tostring(music))
  assets:LoadSync("Prefab/Audio/Sound/BattleHit")
  assets:LoadSync("Prefab/Audio/Sound/BattleHit")
  local screen = assets:LoadSync("Prefab/UI/MovieScreen")
  local movie = screen:GetComponent("Kelmora.MovieControl")
  Engine.Task.Start(function()
    Engine.Task.WaitFor(function() return movie.IsDone end)
    print("SampleBundles: the film is done" .. (movie.IsPrepared and "" or " (it could not play)"))
    Engine.Object.Destroy(screen)
  end)
end
