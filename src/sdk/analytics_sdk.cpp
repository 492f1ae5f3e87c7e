/*
 * Holds one process-wide recorder: the setters overwrite the last value, Track appends to a list,
 * and the header's accessors read both back. No call checks that Init came first, so player data
 * and events are kept without it too.
 */
#include "sdk/analytics_sdk.h"

#include "engine/core/log.h"

namespace sdk {

AnalyticsSdk& AnalyticsSdk::Instance() {
  static AnalyticsSdk sdk;
  return sdk;
}

void AnalyticsSdk::Init(const std::string& client_id, const std::string& channel, const std::string& version,
                        bool mainland) {
  initialised_ = true;
  client_id_ = client_id;
  channel_ = channel;
  version_ = version;
  mainland_ = mainland;
  engine::Log::InfoF("[analytics] init client={} channel={} version={} mainland={}", client_id, channel,
                     version.empty() ? "(none)" : version, mainland);
}

void AnalyticsSdk::SetPlayer(const std::string& player_id) {
  player_ = player_id;
  engine::Log::InfoF("[analytics] player {}", player_id);
}

// Only the id goes; name, level and server keep their last values until they are set again or
// Reset runs.
void AnalyticsSdk::ClearPlayer() {
  player_.clear();
  engine::Log::Info("[analytics] player cleared");
}

void AnalyticsSdk::SetPlayerName(const std::string& name) {
  player_name_ = name;
  engine::Log::InfoF("[analytics] player name {}", name);
}

void AnalyticsSdk::SetPlayerLevel(int level) {
  player_level_ = level;
  engine::Log::InfoF("[analytics] player level {}", level);
}

void AnalyticsSdk::SetPlayerServer(const std::string& server) {
  player_server_ = server;
  engine::Log::InfoF("[analytics] player server {}", server);
}

void AnalyticsSdk::Track(const std::string& name, std::map<std::string, std::string> properties) {
  // The size is logged before the map is moved into the list, since a moved-from map has no size
  // to rely on.
  engine::Log::InfoF("[analytics] track {} ({} properties)", name, properties.size());
  events_.push_back({name, std::move(properties)});
}

void AnalyticsSdk::Reset() { *this = AnalyticsSdk(); }

}  // namespace sdk
