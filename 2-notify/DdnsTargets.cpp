#include "2-notify/DdnsTargets.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

#include "1-core/AsciiText.h"
#include "2-notify/DdnsServices.h"

namespace tarvelle {
namespace {

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size())
      return false;
    int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0)
      return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// A stored number within [low, high]: one beyond a bound is that bound, text that is no number 0.
std::int64_t Number(const std::string& text, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range)
    return text.starts_with('-') ? low : high;
  if (error != std::errc() || end != text.data() + text.size())
    return 0;
  return std::clamp(value, low, high);
}

constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

void AddField(std::string& out, std::string_view field, std::string_view value) {
  if (!out.empty())
    out += '&';
  out.append(field).append("=");
  out += UrlEscape(value);
}

bool IsTargetKey(std::string_view key) {
  return key.size() > kDdnsKeyPrefix.size() && StartsWithIgnoreCase(key, kDdnsKeyPrefix);
}

}  // namespace

bool IsValidDdnsName(std::string_view name) {
  if (name.empty() || name.size() > 64)
    return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::string NewDdnsTargetId() {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) {
    // No entropy to be had: the time and a count still differ from any earlier target's.
    static std::atomic<std::uint64_t> count{0};
    random =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 40) ^ ++count;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random));
  return text;
}

void CountDdnsEdit(DdnsTarget& target) {
  std::int64_t next = target.revision < kMaxDdnsRevision ? target.revision + 1 : 0;
  if (target.accepted == next)
    target.accepted = target.revision;
  target.revision = next;
}

std::string EncodeDdnsTarget(const DdnsTarget& target) {
  std::string out;
  AddField(out, "service", target.service);
  AddField(out, "server", target.server);
  AddField(out, "hosts", JoinHosts(target.hosts));
  AddField(out, "user", target.user);
  AddField(out, "secret", target.secret);
  if (!target.zone.empty())
    AddField(out, "zone", target.zone);
  if (target.ttl != 0)
    AddField(out, "ttl", std::to_string(target.ttl));
  if (!target.algorithm.empty())
    AddField(out, "algorithm", target.algorithm);
  AddField(out, "address", target.address);
  if (!target.address6.empty())
    AddField(out, "address6", target.address6);
  AddField(out, "stopped", target.stopped);
  if (!target.stopped6.empty())
    AddField(out, "stopped6", target.stopped6);
  AddField(out, "retry", std::to_string(target.retryAfter));
  if (target.sentAt != 0)
    AddField(out, "sent", std::to_string(target.sentAt));
  AddField(out, "revision", std::to_string(target.revision));
  AddField(out, "accepted", std::to_string(target.accepted));
  if (!target.id.empty())
    AddField(out, "id", target.id);
  return out;
}

bool DecodeDdnsTarget(std::string_view name, std::string_view text, DdnsTarget& target) {
  target = DdnsTarget{};
  target.name = name;
  while (!text.empty()) {
    std::size_t end = text.find('&');
    std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
      return false;
    std::string_view field = pair.substr(0, equals);
    std::string value;
    if (!Unescape(pair.substr(equals + 1), value))
      return false;
    if (field == "service")
      target.service = value;
    else if (field == "server")
      target.server = value;
    else if (field == "hosts")
      target.hosts = SplitHosts(value);
    else if (field == "user")
      target.user = value;
    else if (field == "secret")
      target.secret = value;
    else if (field == "zone")
      target.zone = value;
    else if (field == "ttl")
      target.ttl = Number(value, 0, kMaxDdnsTtl);
    else if (field == "algorithm")
      target.algorithm = value;
    else if (field == "address")
      target.address = value;
    else if (field == "address6")
      target.address6 = value;
    else if (field == "stopped")
      target.stopped = value;
    else if (field == "stopped6")
      target.stopped6 = value;
    else if (field == "retry")
      target.retryAfter = Number(value, 0, kLatest);
    else if (field == "sent")
      target.sentAt = Number(value, 0, kLatest);
    else if (field == "revision")
      target.revision = Number(value, 0, kMaxDdnsRevision);
    else if (field == "accepted")
      target.accepted = Number(value, 0, kMaxDdnsRevision);
    else if (field == "id")
      target.id = value;
  }
  return true;
}

std::vector<DdnsTarget> DdnsTargetsIn(const SettingsDocument& document) {
  std::vector<DdnsTarget> targets;
  for (const auto& [key, value] : document.values) {
    const std::string* text = std::get_if<std::string>(&value);
    if (text == nullptr || !IsTargetKey(key))
      continue;
    DdnsTarget target;
    if (DecodeDdnsTarget(std::string_view(key).substr(kDdnsKeyPrefix.size()), *text, target))
      targets.push_back(std::move(target));
  }
  return targets;
}

std::optional<DdnsTarget> FindDdnsTarget(const SettingsDocument& document, std::string_view name) {
  for (DdnsTarget& target : DdnsTargetsIn(document)) {
    if (EqualsIgnoreCase(target.name, name))
      return std::move(target);
  }
  return std::nullopt;
}

void PutDdnsTarget(SettingsDocument& document, const DdnsTarget& target) {
  document.Set(std::string(kDdnsKeyPrefix) + target.name, EncodeDdnsTarget(target));
}

bool RemoveDdnsTarget(SettingsDocument& document, std::string_view name) {
  std::string key = std::string(kDdnsKeyPrefix) + std::string(name);
  auto removed =
      std::remove_if(document.values.begin(), document.values.end(),
                     [&](const auto& value) { return EqualsIgnoreCase(value.first, key); });
  bool found = removed != document.values.end();
  document.values.erase(removed, document.values.end());
  return found;
}

std::vector<std::string> SplitHosts(std::string_view text) {
  std::vector<std::string> hosts;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view host = text.substr(0, comma);
    if (!host.empty())
      hosts.emplace_back(host);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return hosts;
}

std::string JoinHosts(const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& host : hosts) {
    if (!out.empty())
      out += ',';
    out += host;
  }
  return out;
}

}  // namespace tarvelle
