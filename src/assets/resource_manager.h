/*
 * Declares the component that hands packaged resources to scripts, and the request object that
 * gathers the callbacks waiting on one asynchronous load. Requests stay in a queue keyed by path
 * until Update has served them.
 */
#pragma once
// The scripts' loader for resources built into the package: cached by path until a script unloads
// them; no holders, no clean pass.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/core/component.h"

namespace Kelmora {

// One load in progress. Every callback waiting for the same path shares this object, so the engine
// is asked once.
class LoadingRequest : public engine::Object {
  ENGINE_OBJECT(LoadingRequest, engine::Object)

 public:
  std::string Path;
  std::shared_ptr<engine::ResourceRequest> Request;
  std::vector<engine::Callback> Action;
};

class ResourceManager : public engine::Component {
  ENGINE_OBJECT(ResourceManager, engine::Component)

 public:
  std::map<std::string, std::shared_ptr<engine::Object>> LoadPaths;
  // Keys are plain addresses used for lookup and own nothing; the shared pointers in LoadPaths
  // hold the resources.
  std::map<const engine::Object*, std::string> LoadAssets;
  std::map<std::string, std::shared_ptr<LoadingRequest>> AsyncLoadingQueue;
  // Filled and emptied within one Update, so that entries are not erased from the queue in
  // mid-walk.
  std::map<std::string, std::shared_ptr<LoadingRequest>> NeedRemoveLoadingQueue;

  void LoadAsync(const std::string& path, engine::Callback callback);
  engine::GameObject* LoadSync(const std::string& path);
  std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path);
  void UnLoad(engine::Object* resource);
  bool FileExist(const std::string& path);
  void CreateTextFile(const std::string& path, const std::string& content);
  std::string LoadText(const std::string& path);

  void Update() override;

  static void Reflect(engine::ClassBuilder<ResourceManager>& c);

 private:
  void Record(const std::string& path, const std::shared_ptr<engine::Object>& resource);
};

}  // namespace Kelmora
