/*
 * Checks and creates Ed25519 signatures through OpenSSL, with keys and signatures passed as
 * hexadecimal text. VerifyUpdateSignature decodes both texts, checks their lengths and only then
 * calls the library, giving a reason for each refusal. UpdateSigner owns a private key read from a
 * PEM file and produces the signature and public key in the form the verifier takes.
 */
#include "launch/update_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Kelmora {
namespace {

// Accepts both letter cases; "4f" becomes 4 * 16 + 15 = 79. After a failure the output may hold
// the bytes decoded so far, so callers must drop it.
bool FromHex(std::string_view hex, std::vector<unsigned char>* out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

std::string ToHex(const unsigned char* p, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[p[i] >> 4]);
    s.push_back(kDigits[p[i] & 15]);
  }
  return s;
}

// Only the end is trimmed, which allows for a closing newline in a signature file; leading space
// still counts towards the length and leads to a refusal.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool IsPublicKeyHex(std::string_view text) {
  std::vector<unsigned char> raw;
  // 64 digits are the 32 bytes of a raw Ed25519 key. The decoding only tests the digits; its
  // result is dropped.
  return text.size() == 64 && FromHex(text, &raw);
}

bool VerifyUpdateSignature(const std::string& public_key_hex, std::string_view data,
                           std::string_view signature_hex, std::string* why) {
  std::vector<unsigned char> key, sig;
  if (!IsPublicKeyHex(public_key_hex) || !FromHex(public_key_hex, &key)) {
    *why = "the build's public key is not 64 hexadecimal digits";
    return false;
  }
  signature_hex = Trimmed(signature_hex);
  if (signature_hex.size() != 128 || !FromHex(signature_hex, &sig)) {
    *why = "the signature is not 128 hexadecimal digits";
    return false;
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // named here.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    *why = "the public key is not usable";
    return false;
  }
  // The library returns 1 only for a valid signature, and 0 or a negative value otherwise, so the
  // test must be against 1 and not for a nonzero result.
  if (EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
    *why = "the signature does not match";
    return false;
  }
  return true;
}

UpdateSigner::UpdateSigner(const std::string& pem_path) {
  std::FILE* f = std::fopen(pem_path.c_str(), "rb");
  if (!f) throw std::runtime_error("Failed to read signing key '" + pem_path + "': cannot open it");
  EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!k || EVP_PKEY_id(k) != EVP_PKEY_ED25519) {
    // A throwing constructor never reaches the destructor, so a key of the wrong type is freed
    // here. Freeing null does nothing.
    EVP_PKEY_free(k);
    throw std::runtime_error("Failed to read signing key '" + pem_path +
                             "': not an Ed25519 private key (PEM)");
  }
  key_ = k;
}

UpdateSigner::~UpdateSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string UpdateSigner::Sign(std::string_view data) const {
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  // Goes in as the buffer's capacity and comes back as the bytes written: 64, which makes 128
  // digits. Each call uses its own context, so one signer can sign many files.
  size_t len = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1)
    throw std::runtime_error("Failed to sign: the key refused");
  return ToHex(sig, len);
}

std::string UpdateSigner::PublicKeyHex() const {
  unsigned char raw[32];
  size_t len = sizeof raw;
  // 32 raw bytes become 64 digits, the length IsPublicKeyHex asks for.
  if (EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &len) != 1)
    throw std::runtime_error("Failed to read the public key");
  return ToHex(raw, len);
}

}  // namespace Kelmora
