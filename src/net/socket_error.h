#pragma once
#include <stdexcept>
#include <string>

namespace Kelmora {

// A failure the platform's socket layer reported, with its (positive) error code.
class SocketError : public std::runtime_error {
 public:
  SocketError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace Kelmora
