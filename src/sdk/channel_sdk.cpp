#include "sdk/channel_sdk.h"

#include "engine/log.h"

namespace sdk {

ChannelSdk& ChannelSdk::Instance() {
  static ChannelSdk channel;
  return channel;
}

int ChannelSdk::ChannelType() const {
  engine::Log::InfoF("[channel] channel type {}", channel_type_);
  return channel_type_;
}

std::string ChannelSdk::ChannelName() const {
  engine::Log::InfoF("[channel] channel name {}", channel_name_);
  return channel_name_;
}

std::string ChannelSdk::ChannelVersion() const {
  engine::Log::InfoF("[channel] channel version {}", channel_version_);
  return channel_version_;
}

std::string ChannelSdk::ConfigValue(const std::string& key) const {
  auto it = config_.find(key);
  std::string value = it == config_.end() ? std::string() : it->second;
  engine::Log::InfoF("[channel] config {} = {}", key, value.empty() ? "(none)" : value);
  return value;
}

void ChannelSdk::Reset() { *this = ChannelSdk(); }

}  // namespace sdk
