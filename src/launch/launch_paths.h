#pragma once
// Where the launch finds and keeps content. P is the persistent data directory, S the script
// data directory (with a trailing "/"), K the package data directory. A 64-bit process keeps its
// scripts in "lua64" folders, a 32-bit one in "lua" folders; the width is a parameter so both
// layouts can be exercised by one build.
#include <string>

namespace Kelmora {

struct LaunchPaths {
  bool wide = sizeof(void*) == 8;

  // "lua64" or "lua".
  std::string ScriptFolderName() const { return wide ? "lua64" : "lua"; }
  // P.
  static std::string Persistent();
  // S: "luahost" under P on every platform the launch runs on, with a trailing "/".
  static std::string ScriptData();
  // S + "lua/" or S + "lua64/".
  std::string ScriptFolder() const { return ScriptData() + ScriptFolderName() + "/"; }
  // Where a script of the manifest lands below S: the key, whose leading "/lua/" names the script
  // folder ("/lua64/" in a 64-bit process; deeper "lua" folders are the script's own).
  std::string ScriptFileName(const std::string& key) const;
  // K as a URL (FileUtility.StreamingPath()).
  static std::string PackageUrl();
  // K as a plain path with a trailing "/", as the bundle manager addresses it.
  static std::string PackagePlain();
  // K + "lua/" or K + "lua64/", as a URL.
  std::string PackageScriptFolderUrl() const { return PackageUrl() + ScriptFolderName() + "/"; }
};

// "file://" + the path with every byte but letters, digits and "/-_.~" percent-encoded, so a path
// with a space, "#", "%" or "?" names the same file.
std::string FileUrl(const std::string& path);

// The URL the reader fetches for a local URL: a phone's package URL ("jar:file://X!/Y") names a
// file of the unpacked package X on a desktop; every other URL stays as it is.
std::string LocalTransferUrl(const std::string& url);

}  // namespace Kelmora
