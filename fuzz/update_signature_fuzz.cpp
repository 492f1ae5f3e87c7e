// Signature files and the build's public key as the update reads them. With a key made at
// start: a signature our signer made over the input always verifies; a signature file from the
// input verifies only when it is that very signature (any case, trailing line ends); any key
// text is refused or used without crashing.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "launch/update_signature.h"

namespace {

using fuzzsupport::Broken;

std::unique_ptr<Kelmora::UpdateSigner> g_signer;
std::string g_public;

// A fresh Ed25519 key in a PEM file, read back by the signer as `kelmora pack` does.
void MakeSigner() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) Broken("no Ed25519 key");
  EVP_PKEY_CTX_free(ctx);
  char path[] = "/tmp/kelmora-sign-fuzz-XXXXXX";
  const int fd = mkstemp(path);
  std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!f || PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    Broken("cannot write the key");
  std::fclose(f);
  EVP_PKEY_free(key);
  g_signer = std::make_unique<Kelmora::UpdateSigner>(path);
  std::remove(path);
  g_public = g_signer->PublicKeyHex();
}

std::string Canonical(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeSigner();
  return 0;
}

// Parts at NUL bytes: the signed data, a signature file's text, a public key's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto p = fuzzsupport::Parts(data, size, 3);
  std::string why;
  const std::string real = g_signer->Sign(p[0]);
  if (!Kelmora::VerifyUpdateSignature(g_public, p[0], real, &why)) Broken("our own signature failed: " + why);
  if (Kelmora::VerifyUpdateSignature(g_public, p[0], p[1], &why) && Canonical(p[1]) != real)
    Broken("a signature file that is not the signature verified: '" + p[1] + "'");
  if (!Kelmora::VerifyUpdateSignature(g_public, p[0], p[1], &why) && why.empty())
    Broken("a refusal without reason");
  const bool key_ok = Kelmora::IsPublicKeyHex(p[2]);
  why.clear();
  const bool verified = Kelmora::VerifyUpdateSignature(p[2], p[0], real, &why);
  if (verified && Canonical(p[2]) != Canonical(g_public)) Broken("a signature verified under another key");
  if (!key_ok && why.empty()) Broken("a key that is no key was used");
  return 0;
}
