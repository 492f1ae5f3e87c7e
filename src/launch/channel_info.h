#pragma once
// Store channels: their codes as the channel SDK reports them, display names, store links and
// store packages; and the helpers that open links, test for installed applications and copy text.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace Kelmora {

enum class CHANNEL_MARKET : int32_t {
  VEXOR = 994,
  XIAOMI = 15,
  OPPO = 23,
  C4399 = 27,
  VIVO = 17,
  BILIBILI = 114,
  YSDK = 32,
  LENOVO = 29,
  UC9U = 9,
  HUAWEI = 24,
  IOS = 995,
  VEXOR4 = 1286,
};

class ChannelInfo {
 public:
  static ChannelInfo& Instance();
  void Init();

  std::string GetChannelShowName(int channel_code) const;
  std::optional<std::string> MarketURL(int channel_code) const;
  std::optional<std::string> GetMarketPack(int channel_code) const;
  bool IsMarketPackExist(int channel_code) const;
  std::string DefaultMarketURL() const { return "market://details?id=" + pack_name; }

  std::map<CHANNEL_MARKET, std::string> _URL_SCHEME;
  std::map<CHANNEL_MARKET, std::string> _PACK_NAME;
  std::map<CHANNEL_MARKET, std::string> _CHANNEL_DESCRIPTION;
  std::string pack_name;
};

class ExternalLinkUtility : public engine::Object {
  ENGINE_OBJECT(ExternalLinkUtility, engine::Object)

 public:
  static bool CheckChannelInstalled(const std::string& identity);
  // Starts the system's opener with the URL as its one argument (never through a shell);
  // false when it could not be started.
  static bool OpenUrl(const std::string& url);
  static bool CheckTapInstalled() { return CheckChannelInstalled("com.taptap"); }
  static bool IsFileDownload(const std::string&) { return true; }
  static void Copy(const std::string& text);

  // The program that opens URLs ("xdg-open" by default); tests point it at a recorder.
  static void SetOpenerProgram(std::string program);
  static const std::string& OpenerProgram();

  static void Reflect(engine::ClassBuilder<ExternalLinkUtility>& c);
};

}  // namespace Kelmora
