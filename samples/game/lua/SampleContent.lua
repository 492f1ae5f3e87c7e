-- Sample game: a template of the sample's content (content/<route>.json), from the bundles in a
-- release start or with --bundles, else read from the content folder.
SampleContent = {}

function SampleContent.Make(route)
  local facade = Kelmora.GameFacade.Instance
  if facade.ConstManager.LoadFromBundle then return facade.AssetManager:LoadSync(route) end
  return Kelmora.TemplateUtility.Instantiate("content/" .. route .. ".json")
end
