// SHA-256 digests (OpenSSL's libcrypto, Debian's libssl-dev) of the data a
// shard holds, written with the shard and checked by merge.
#ifndef KAVRAMUON_CLI_SHA256_H
#define KAVRAMUON_CLI_SHA256_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kavracli {

class KavraSha256 {
public:
   KavraSha256();
   ~KavraSha256();
   KavraSha256(const KavraSha256 &) = delete;
   KavraSha256 &operator=(const KavraSha256 &) = delete;

   void Add(const void *data, std::size_t size);
   void Add(std::string_view text) { Add(text.data(), text.size()); }
   // The digest of everything added, as 64 lower-case hexadecimal digits.
   // Ends the digest: nothing may be added after it.
   std::string Hex();

private:
   struct Context;
   std::unique_ptr<Context> fContext;
};

} // namespace kavracli

#endif
