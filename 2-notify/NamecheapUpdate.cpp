#include "2-notify/NamecheapUpdate.h"

#include <array>
#include <utility>

#include "2-notify/DnsName.h"
#include "2-notify/JsonAnswer.h"

namespace tarvelle {
namespace {

constexpr std::string_view kUpdateUrl = "https://dynamicdns.park-your-domain.com/update";

// The XML predefined entities; anything else after "&" is kept as it is.
std::string Decoded(std::string_view text) {
  constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
  std::string out;
  while (!text.empty()) {
    bool replaced = false;
    if (text.front() == '&') {
      for (const auto& entity : kEntities) {
        if (text.starts_with(entity.first)) {
          out += entity.second;
          text.remove_prefix(entity.first.size());
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

// The request for one host: its name within the domain, "@" for the domain itself.
HttpRequest UpdateRequest(const DdnsTarget& target, std::string_view host,
                          std::string_view address) {
  const std::string_view domain = WithoutFinalDot(target.zone);
  const std::string within = RelativeDnsName(host, domain);
  const std::string name = within.empty() ? std::string("@") : UrlEscape(within);
  HttpRequest request;
  request.url = std::string(kUpdateUrl) + "?host=" + name + "&domain=" + UrlEscape(domain) +
                "&password=" + UrlEscape(target.secret) + "&ip=" + UrlEscape(address);
  return request;
}

}  // namespace

std::optional<std::string> XmlElementText(std::string_view document, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  std::size_t start = document.find(open);
  if (start == std::string_view::npos)
    return std::nullopt;
  start += open.size();
  std::size_t end = document.find(close, start);
  if (end == std::string_view::npos)
    return std::nullopt;
  std::string_view text = document.substr(start, end - start);
  if (text.size() > kMostXmlText)
    text = text.substr(0, kMostXmlText);
  return Decoded(text);
}

DdnsAnswer ReadNamecheapAnswer(const HttpResponse& response) {
  if (!response.completed) {
    return DdnsUnreachable(response.error);
  }
  if (response.status >= 500 || response.status == 429)
    return DdnsRetry("HTTP " + std::to_string(response.status));
  std::optional<std::string> count = XmlElementText(response.body, "ErrCount");
  std::string_view digits = count ? std::string_view(*count) : std::string_view();
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
    digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
    digits.remove_suffix(1);
  bool number = !digits.empty() && digits.size() <= 6 &&
                digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!number) {
    return DdnsRetry(ShownFirstLine(response));
  }
  const std::string answer = "ErrCount " + std::string(digits);
  if (digits.find_first_not_of('0') == std::string_view::npos)
    return {.verdict = DdnsVerdict::Accepted, .answer = answer};
  std::string reason = "Namecheap 拒絕了更新";
  if (std::optional<std::string> error = XmlElementText(response.body, "Err1");
      error && !error->empty()) {
    reason += "：" + ShownServerText(*error);
  }
  return {.verdict = DdnsVerdict::Stopped,
          .answer = answer,
          .retryMinutes = 0,
          .host = {},
          .reason = reason};
}

DdnsAnswer NamecheapExchange(const DdnsExchangeContext& context) {
  const DdnsTarget& target = context.target;
  for (const std::string& host : target.hosts) {
    DdnsAnswer answer =
        ReadNamecheapAnswer(context.send(UpdateRequest(target, host, context.addresses.v4)));
    if (answer.verdict != DdnsVerdict::Accepted) {
      if (target.hosts.size() > 1)
        answer.host = host;
      return answer;
    }
  }
  return {.verdict = DdnsVerdict::Accepted, .answer = "ErrCount 0"};
}

}  // namespace tarvelle
