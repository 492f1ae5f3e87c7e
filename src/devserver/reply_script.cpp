/*
 * Parses canned replies into a map keyed by module and message, which the server searches for each
 * request. Expand then fills the request's body into the text of the reply found.
 */
#include "devserver/reply_script.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace devserver {

ReplyScript ReplyScript::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Failed to read replies '" + path + "': cannot open the file");
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), path);
}

ReplyScript ReplyScript::Parse(const std::string& text, const std::string& origin) {
  ReplyScript script;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Files with CRLF line ends would otherwise leave a carriage return in the body.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    int module, message, code;
    if (!(fields >> module >> message >> code))
      throw std::runtime_error("Failed to read replies '" + origin + "', line " + std::to_string(number) +
                               ": expected \"<module> <message> <code> <body>\"");
    std::string body;
    std::getline(fields, body);
    // Only the one separating space goes; further spaces belong to the body, which may be empty.
    if (!body.empty() && body.front() == ' ') body.erase(0, 1);
    // A later line for the same module and message replaces the earlier one.
    script.replies_[{module, message}] = ScriptedReply{code, body};
  }
  return script;
}

const ScriptedReply* ReplyScript::Find(int module, int message) const {
  auto it = replies_.find({module, message});
  return it == replies_.end() ? nullptr : &it->second;
}

std::string ReplyScript::Expand(const ScriptedReply& reply, const std::string& request_body) {
  std::string out = reply.body;
  const std::string key = "{body}";
  // The search resumes after the inserted text, so a request body that itself contains "{body}" is
  // not expanded again.
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + request_body.size())) {
    out.replace(at, key.size(), request_body);
  }
  return out;
}

}  // namespace devserver
