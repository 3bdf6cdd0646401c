#include "2-notify/DdnsTargetEdit.h"

#include <ctime>

#include "1-core/SettingsKeys.h"
#include "2-notify/DdnsServices.h"

namespace tarvelle {
namespace {

void Apply(const DdnsTargetFields& fields, DdnsTarget& target) {
  if (fields.service) {
    target.service = *fields.service;
    // A preset brings its own server; the one kept from another service would be refused.
    const DdnsService* service = FindDdnsService(target.service);
    if (service != nullptr && !service->server.empty() && !fields.server)
      target.server.clear();
  }
  if (fields.hosts)
    target.hosts = SplitHosts(*fields.hosts);
  if (fields.server)
    target.server = *fields.server;
  if (fields.user)
    target.user = *fields.user;
  if (fields.secret)
    target.secret = *fields.secret;
  if (fields.zone)
    target.zone = *fields.zone;
  if (fields.ttl)
    target.ttl = *fields.ttl;
  if (fields.algorithm)
    target.algorithm = *fields.algorithm;
  // Another service's zone, TTL or algorithm, not given again, would be refused where this one
  // takes none.
  const DdnsService* service = FindDdnsService(target.service);
  if (fields.service && service != nullptr) {
    if (!fields.zone && service->zone == DdnsZoneUse::None)
      target.zone.clear();
    if (!fields.ttl && service->minTtl == 0)
      target.ttl = 0;
    if (!fields.algorithm && !service->takesAlgorithm)
      target.algorithm.clear();
  }
}

}  // namespace

DdnsEditResult EditDdnsTarget(SettingsStore& store, DdnsEditAction action, const std::string& name,
                              const DdnsTargetFields& fields) {
  DdnsEditResult result;
  result.written = store.Update([&](SettingsDocument& document) {
    std::optional<DdnsTarget> stored = FindDdnsTarget(document, name);
    if (action != DdnsEditAction::Add && !stored) {
      result.problem = "no dynamic-DNS target is named \"" + name + "\"";
      return false;
    }
    if (action == DdnsEditAction::Delete)
      return RemoveDdnsTarget(document, stored->name);
    DdnsTarget target;
    if (action == DdnsEditAction::Add) {
      if (stored) {
        result.problem = "a dynamic-DNS target is already named \"" + stored->name + "\"";
        return false;
      }
      target.name = name;
      target.id = NewDdnsTargetId();
    } else {
      target = *stored;
      // An edit is new settings: the stops and the retry wait belonged to the old ones.
      CountDdnsEdit(target);
      target.stopped.clear();
      target.stopped6.clear();
      target.retryAfter = 0;
    }
    Apply(fields, target);
    result.problem = DdnsTargetProblem(target);
    if (!result.problem.empty())
      return false;
    PutDdnsTarget(document, target);
    result.waitsForIpv6 = DdnsTakesIpv6Only(target) && document.Integer(keys::kIpv6) == 0;
    return true;
  });
  return result;
}

std::string DdnsTargetState(const DdnsTarget& target) {
  if (!target.stopped.empty())
    return "stopped:" + target.stopped;
  std::string state = (target.address.empty() && target.address6.empty()) ||
                              target.retryAfter != 0 || target.accepted != target.revision
                          ? "waiting"
                          : "ok";
  if (!target.stopped6.empty())
    state.append(kDdnsIpv6StoppedNote).append(target.stopped6);
  return state;
}

std::string DdnsLastSent(const DdnsTarget& target) {
  if (target.sentAt <= 0)
    return "-";
  std::time_t when = static_cast<std::time_t>(target.sentAt);
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr)
    return "-";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string DdnsHeldAddresses(const DdnsTarget& target) {
  if (target.address.empty() && target.address6.empty())
    return "-";
  if (target.address.empty() || target.address6.empty())
    return target.address + target.address6;
  return target.address + "," + target.address6;
}

}  // namespace tarvelle
