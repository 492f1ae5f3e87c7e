#pragma once
// Scripted replies: a text file of lines "<module> <message> <code> <body>" ('#' starts a
// comment line). A request of that module and message is answered with that code and body
// instead of its own echo; "{body}" in a scripted body stands for the request's body.
#include <map>
#include <string>
#include <utility>

namespace devserver {

struct ScriptedReply {
  int code = 0;
  std::string body;
};

class ReplyScript {
 public:
  // Throws std::runtime_error naming the file and line of a malformed line.
  static ReplyScript LoadFile(const std::string& path);
  static ReplyScript Parse(const std::string& text, const std::string& origin);

  // The reply for a request, or null when the request is simply echoed.
  const ScriptedReply* Find(int module, int message) const;
  static std::string Expand(const ScriptedReply& reply, const std::string& request_body);
  size_t size() const { return replies_.size(); }

 private:
  std::map<std::pair<int, int>, ScriptedReply> replies_;
};

}  // namespace devserver
