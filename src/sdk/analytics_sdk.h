/*
 * Declares a singleton whose writing calls are paired with const accessors that read the state
 * back. Init and the player setters keep only their latest arguments, while tracked events pile up
 * in call order until Reset.
 */
#pragma once
// Desktop stand-in of the analytics SDK: it keeps what it is given and logs it, so development
// starts and tests can see the calls the host makes.
#include <map>
#include <string>
#include <vector>

namespace sdk {

class AnalyticsSdk {
 public:
  struct TrackedEvent {
    std::string name;
    std::map<std::string, std::string> properties;
  };

  static AnalyticsSdk& Instance();

  void Init(const std::string& client_id, const std::string& channel, const std::string& version,
            bool mainland);
  void SetPlayer(const std::string& player_id);
  void ClearPlayer();
  void SetPlayerName(const std::string& name);
  void SetPlayerLevel(int level);
  void SetPlayerServer(const std::string& server);
  // Without a second argument the event is kept with an empty property map.
  void Track(const std::string& name, std::map<std::string, std::string> properties = {});

  bool initialised() const { return initialised_; }
  const std::string& client_id() const { return client_id_; }
  const std::string& channel() const { return channel_; }
  const std::string& version() const { return version_; }
  bool mainland() const { return mainland_; }
  const std::string& player() const { return player_; }
  const std::string& player_name() const { return player_name_; }
  int player_level() const { return player_level_; }
  const std::string& player_server() const { return player_server_; }
  // The reference shows later Track calls too, but a reference to one element may dangle once the
  // vector grows.
  const std::vector<TrackedEvent>& events() const { return events_; }
  // Puts all fields back to the defaults below, on the same object Instance() returns.
  void Reset();

 private:
  bool initialised_ = false;
  bool mainland_ = false;
  std::string client_id_, channel_, version_, player_, player_name_, player_server_;
  int player_level_ = 0;
  std::vector<TrackedEvent> events_;
};

}  // namespace sdk
