#pragma once
// HMAC from libcrypto, loaded the first time a message is signed (a TSIG-signed dynamic-DNS
// update), as libssl is (1-core/TlsLibrary.h): a process that never signs never maps it. Only the
// three entry points the signing needs are looked up.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarvelle {

inline constexpr std::string_view kCryptoLibraryFile = "libcrypto.so.3";

enum class HmacDigest { Sha256, Sha512 };

// HMAC of `data` under `key` with `digest` (32 or 64 bytes); empty when libcrypto could not be
// loaded or refused. `file` names the library; tests name one that does not exist.
std::vector<std::uint8_t> ComputeHmac(HmacDigest digest, std::span<const std::uint8_t> key,
                                      std::span<const std::uint8_t> data,
                                      std::string_view file = kCryptoLibraryFile);

// Whether two MACs are equal, in time that does not depend on where they differ.
bool SameMac(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace tarvelle
