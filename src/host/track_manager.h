#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/dictionary.h"

namespace Kelmora {

// Forwards the player's identity and the scripts' tracked events to the analytics SDK.
class TrackManager : public engine::Component {
  ENGINE_OBJECT(TrackManager, engine::Component)

 public:
  // Properties the scripts collect for the next tracked events; sending does not clear them.
  // Scripts may read and change it directly too.
  std::shared_ptr<engine::Dictionary> Container = std::make_shared<engine::Dictionary>();

  // A key already present is an error (std::invalid_argument); the container keeps the first value.
  void Add_Dictionary(const std::string& key, const engine::Value& value) { Container->Add(key, value); }
  void Clear_Dictionary() { Container->Clear(); }
  void TrackEvent(const std::string& eventName);

  void SetUser(const std::string& userid);
  void ClearUser();
  void SetName(const std::string& name);
  void SetLevel(int level);
  void SetServer(const std::string& server);

  // A fresh list for the scripts to fill (an empty table on the script side).
  std::vector<std::string> GetList() const { return {}; }
  std::string GetDeviceID() const { return {}; }

  static void Reflect(engine::ClassBuilder<TrackManager>& c);
};

}  // namespace Kelmora
