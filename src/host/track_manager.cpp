/*
 * Sends analytics events and player details from the scripts to the analytics SDK. Event
 * properties gather in Container, and TrackEvent converts them to text and sends them under the
 * event's name. The player setters bypass Container and go straight to the SDK.
 */
#include "host/track_manager.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sdk/analytics_sdk.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TrackManager, "Kelmora.TrackManager")

namespace {

// Recurses through arrays, so nested lists keep their structure, and a nil element becomes JSON
// null and still holds its place.
nlohmann::json ToJson(const engine::Value& v) {
  switch (v.kind()) {
    case engine::Value::Nil:
      return nullptr;
    case engine::Value::Bool:
      return v.AsBool();
    case engine::Value::Int:
      return v.AsInt();
    case engine::Value::Number:
      return v.AsNumber();
    case engine::Value::String:
      return v.AsString();
    case engine::Value::Array: {
      // Made an array explicitly so that an empty list is written as [] and not as null.
      nlohmann::json a = nlohmann::json::array();
      for (const auto& x : v.AsArray()) a.push_back(ToJson(x));
      return a;
    }
    // Remaining kinds have no JSON form here and become strings holding their text.
    default:
      return v.ToString();
  }
}

// The SDK takes text properties: plain values as their text, lists as JSON arrays.
std::string PropertyText(const engine::Value& v) {
  // A list of 1, "a" and true becomes the text [1,"a",true]; only strings inside a list get JSON
  // quotes.
  if (v.kind() == engine::Value::Array) return ToJson(v).dump();
  return v.ToString();
}

}  // namespace

void TrackManager::TrackEvent(const std::string& eventName) {
  std::map<std::string, std::string> properties;
  // Copies without emptying Container, so the same entries go out with the next event too unless
  // they are changed in between. The map sorts by key, so insertion order is not kept.
  for (const auto& [key, value] : Container->items()) properties[key] = PropertyText(value);
  sdk::AnalyticsSdk::Instance().Track(eventName, std::move(properties));
}

void TrackManager::SetUser(const std::string& userid) { sdk::AnalyticsSdk::Instance().SetPlayer(userid); }
void TrackManager::ClearUser() { sdk::AnalyticsSdk::Instance().ClearPlayer(); }
void TrackManager::SetName(const std::string& name) { sdk::AnalyticsSdk::Instance().SetPlayerName(name); }
void TrackManager::SetLevel(int level) { sdk::AnalyticsSdk::Instance().SetPlayerLevel(level); }
void TrackManager::SetServer(const std::string& server) {
  sdk::AnalyticsSdk::Instance().SetPlayerServer(server);
}

void TrackManager::Reflect(engine::ClassBuilder<TrackManager>& c) {
  // Registered with a getter alone; scripts fill the container it returns or go through
  // Add_Dictionary.
  c.Property("Container", [](TrackManager& t) { return t.Container; });
  c.Method("Add_Dictionary", &TrackManager::Add_Dictionary);
  c.Method("Clear_Dictionary", &TrackManager::Clear_Dictionary);
  c.Method("TrackEvent", &TrackManager::TrackEvent);
  c.Method("SetUser", &TrackManager::SetUser);
  c.Method("ClearUser", &TrackManager::ClearUser);
  c.Method("SetName", &TrackManager::SetName);
  c.Method("SetLevel", &TrackManager::SetLevel);
  c.Method("SetServer", &TrackManager::SetServer);
  c.Method("GetList", &TrackManager::GetList);
  c.Method("GetDeviceID", &TrackManager::GetDeviceID);
}

}  // namespace Kelmora
