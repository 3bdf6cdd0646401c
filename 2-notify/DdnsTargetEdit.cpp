#include "2-notify/DdnsTargetEdit.h"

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

std::string DdnsHeldAddresses(const DdnsTarget& target) {
  if (target.address.empty() && target.address6.empty())
    return "-";
  if (target.address.empty() || target.address6.empty())
    return target.address + target.address6;
  return target.address + "," + target.address6;
}

}  // namespace tarvelle
