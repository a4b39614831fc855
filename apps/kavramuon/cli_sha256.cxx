#include "cli_sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kavracli {

struct KavraSha256::Context {
   EVP_MD_CTX *context = nullptr;
   ~Context() { EVP_MD_CTX_free(context); }
};

KavraSha256::KavraSha256() : fContext(std::make_unique<Context>())
{
   fContext->context = EVP_MD_CTX_new();
   if (!fContext->context || EVP_DigestInit_ex(fContext->context, EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("cannot start a SHA-256 digest");
}

KavraSha256::~KavraSha256() = default;

void KavraSha256::Add(const void *data, std::size_t size)
{
   if (size > 0 && EVP_DigestUpdate(fContext->context, data, size) != 1)
      throw std::runtime_error("SHA-256 digest failed");
}

std::string KavraSha256::Hex()
{
   unsigned char digest[EVP_MAX_MD_SIZE];
   unsigned int size = 0;
   if (EVP_DigestFinal_ex(fContext->context, digest, &size) != 1) throw std::runtime_error("SHA-256 digest failed");
   static const char kDigits[] = "0123456789abcdef";
   std::string hex;
   for (unsigned int i = 0; i < size; ++i) {
      hex += kDigits[digest[i] >> 4];
      hex += kDigits[digest[i] & 15];
   }
   return hex;
}

} // namespace kavracli
