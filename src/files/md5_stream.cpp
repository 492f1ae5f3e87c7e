/*
 * Wraps one OpenSSL digest context that is reused from one digest to the next and turns OpenSSL
 * failures into exceptions.
 */
#include "files/md5_stream.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <iterator>
#include <stdexcept>

namespace Kelmora {

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw std::runtime_error("Failed to start an MD5 digest.");
  Reset();
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(ctx_); }

void Md5Stream::Reset() {
  if (EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("Failed to start an MD5 digest.");
}

void Md5Stream::Update(const void* data, size_t size) {
  // Empty input is skipped, so a null pointer with size 0 is accepted.
  if (size > 0 && EVP_DigestUpdate(ctx_, data, size) != 1)
    throw std::runtime_error("Failed to update an MD5 digest.");
}

std::string Md5Stream::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx_, digest, &length) != 1)
    throw std::runtime_error("Failed to finish an MD5 digest.");
  std::string hex;
  hex.reserve(length * 2);
  // Two digits per byte keep leading zeros: 10 becomes "0a", and 16 bytes give 32 characters.
  for (unsigned int i = 0; i < length; ++i) fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
  // A finalized context takes no more data until it is initialized again.
  Reset();
  return hex;
}

std::string Md5Stream::Of(const void* data, size_t size) {
  Md5Stream md5;
  md5.Update(data, size);
  return md5.HexDigest();
}

}  // namespace Kelmora
