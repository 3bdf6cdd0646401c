#include "1-core/CryptoLibrary.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>
#include <mutex>
#include <string>

namespace tarvelle {
namespace {

struct CryptoFunctions {
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_sha512) sha512 = nullptr;
  decltype(&HMAC) hmac = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Find(void* module, const char* name, Function& out) {
  out = reinterpret_cast<Function>(::dlsym(module, name));
  return out != nullptr;
}

std::mutex filesMutex;
// One entry per file ever asked for; the module stays loaded for the life of the process.
std::map<std::string, CryptoFunctions, std::less<>> files;

const CryptoFunctions& Load(std::string_view file) {
  std::lock_guard lock(filesMutex);
  auto it = files.find(file);
  if (it != files.end())
    return it->second;
  CryptoFunctions& functions = files.emplace(std::string(file), CryptoFunctions{}).first->second;
  void* module = ::dlopen(std::string(file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module != nullptr) {
    functions.loaded = Find(module, "EVP_sha256", functions.sha256) &&
                       Find(module, "EVP_sha512", functions.sha512) &&
                       Find(module, "HMAC", functions.hmac);
  }
  return functions;
}

}  // namespace

std::vector<std::uint8_t> ComputeHmac(HmacDigest digest, std::span<const std::uint8_t> key,
                                      std::span<const std::uint8_t> data, std::string_view file) {
  const CryptoFunctions& crypto = Load(file);
  if (!crypto.loaded)
    return {};
  const EVP_MD* md = digest == HmacDigest::Sha256 ? crypto.sha256() : crypto.sha512();
  std::vector<std::uint8_t> mac(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (md == nullptr || crypto.hmac(md, key.data(), static_cast<int>(key.size()), data.data(),
                                   data.size(), mac.data(), &length) == nullptr) {
    return {};
  }
  mac.resize(length);
  return mac;
}

bool SameMac(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size())
    return false;
  std::uint8_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    differ |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace tarvelle
