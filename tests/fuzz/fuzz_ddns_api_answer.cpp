// An answer of the REST services and of Namecheap as a server may send it, read with each status a
// service answers with: success, a refusal that stops the target with a reason, or a retry after
// the usual wait. What reaches a log line or the stored target is bounded and holds no line
// break; every record read has an id; a zone read is one the host is in (Porkbun) or an id
// (Cloudflare).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "2-notify/DdnsRestApi.h"
#include "2-notify/NamecheapUpdate.h"

namespace {

using namespace tarvelle;

void Check(const DdnsAnswer& answer) {
  if (answer.answer.size() > 300 || answer.reason.size() > 600)
    std::abort();
  for (const std::string* text : {&answer.answer, &answer.reason}) {
    if (text->find_first_of("\r\n") != std::string::npos)
      std::abort();
  }
  if (answer.verdict == DdnsVerdict::Retry && answer.retryMinutes != kDdnsRetryMinutes)
    std::abort();
  if (answer.verdict == DdnsVerdict::Stopped && answer.reason.empty())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (long status : {200L, 201L, 400L, 401L, 403L, 404L, 429L, 503L}) {
    HttpResponse response;
    response.completed = true;
    response.status = status;
    response.body = std::string(input);
    for (std::string_view service : {"cloudflare", "digitalocean", "porkbun"}) {
      Json document;
      if (std::optional<DdnsAnswer> answer = ReadRestAnswer(service, response, document))
        Check(*answer);
      for (const RestRecord& record : ReadRestRecords(service, document)) {
        if (record.id.empty())
          std::abort();
      }
      std::string zone = ReadRestZone(service, document, "home.example.com");
      if (service == "porkbun" && !zone.empty() && zone != "home.example.com" &&
          !std::string_view("home.example.com").ends_with("." + zone)) {
        std::abort();
      }
    }
    DdnsAnswer namecheap = ReadNamecheapAnswer(response);
    Check(namecheap);
    if (namecheap.verdict == DdnsVerdict::Accepted && namecheap.answer != "ErrCount 0" &&
        namecheap.answer.find_first_not_of("0", 9) != std::string::npos) {
      std::abort();
    }
  }
  for (std::string_view name : {"ErrCount", "Err1"}) {
    if (std::optional<std::string> text = XmlElementText(input, name);
        text && text->size() > kMostXmlText)
      std::abort();
  }
  return 0;
}
