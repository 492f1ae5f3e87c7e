#pragma once
// Desktop stand-in of the store channel's SDK: it answers the channel questions from values a
// test (or the development start) configures, and logs every question it is asked.
#include <map>
#include <string>

namespace sdk {

class ChannelSdk {
 public:
  // The publisher's own channel, which a desktop build stands in for.
  static constexpr int kDefaultChannelType = 994;

  static ChannelSdk& Instance();

  int ChannelType() const;
  std::string ChannelName() const;
  std::string ChannelVersion() const;
  // Empty text for a key the channel does not configure.
  std::string ConfigValue(const std::string& key) const;

  void set_channel_type(int type) { channel_type_ = type; }
  void set_channel_name(std::string name) { channel_name_ = std::move(name); }
  void set_channel_version(std::string version) { channel_version_ = std::move(version); }
  void SetConfigValue(const std::string& key, std::string value) { config_[key] = std::move(value); }
  void Reset();

 private:
  int channel_type_ = kDefaultChannelType;
  std::string channel_name_ = "desktop";
  std::string channel_version_ = "1.0.0";
  std::map<std::string, std::string> config_;
};

}  // namespace sdk
