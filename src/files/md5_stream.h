#pragma once
// An MD5 digest fed piece by piece, so a download is hashed as it arrives.
#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace Kelmora {

class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  void Update(const void* data, size_t size);
  // Lower-case hexadecimal; the stream starts over afterwards.
  std::string HexDigest();
  void Reset();
  // The digest of one buffer.
  static std::string Of(const void* data, size_t size);

 private:
  evp_md_ctx_st* ctx_;
};

}  // namespace Kelmora
