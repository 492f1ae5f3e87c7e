#pragma once
// Signed updates. When a build holds a public key, the update server's "version.txt" and the
// manifests each come with a detached Ed25519 signature in a sibling file named after them plus
// ".sig" (e.g. "1_0_1/BundleCRC.txt.sig"): 128 hexadecimal digits of the signature over the
// file's exact bytes. `kelmora pack release --sign-key` writes them with the private key.
#include <string>
#include <string_view>

namespace Kelmora {

inline constexpr const char* kSignatureSuffix = ".sig";

// True when `signature_hex` is a valid signature of `data` under the key (64 hexadecimal
// digits of the raw 32-byte public key). Otherwise false, with the reason in `why`.
bool VerifyUpdateSignature(const std::string& public_key_hex, std::string_view data,
                           std::string_view signature_hex, std::string* why);

// Signs with the Ed25519 private key in a PEM file; returns the signature file's content.
// Throws std::runtime_error naming the file when the key cannot be read or is not Ed25519.
class UpdateSigner {
 public:
  explicit UpdateSigner(const std::string& pem_path);
  ~UpdateSigner();
  UpdateSigner(const UpdateSigner&) = delete;
  UpdateSigner& operator=(const UpdateSigner&) = delete;
  std::string Sign(std::string_view data) const;
  // The public key in the form the build setting takes.
  std::string PublicKeyHex() const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
};

// Whether a text is a public key in the setting's form.
bool IsPublicKeyHex(std::string_view text);

}  // namespace Kelmora
