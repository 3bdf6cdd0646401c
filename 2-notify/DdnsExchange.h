#pragma once
// What a routine service (notify/DdnsServices.h, DdnsRequestForm::Routine) is given for one try:
// the target as stored, the addresses this try sends (one of DdnsRequestsFor's), and the ways out.
// It returns the verdict the updater stores, as a single request's answer would be read: Accepted
// when every record it was sent now holds its address, Stopped with a reason a user reads when
// trying again with the same settings cannot help (a refused key, a host the account does not
// hold), Retry otherwise (unreachable: also `unreachable`). Every HTTPS request goes through
// `send`, which gives it the program's user agent, "Proxy" and the time limits; other traffic
// (DNS) waits only through `pump`, within `limits`. A routine never blocks but through these, and
// never logs or returns the secret.
#include <functional>

#include "1-core/EventPump.h"
#include "1-core/HttpTransfer.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/DdnsTargets.h"

namespace tarvelle {

struct DdnsExchangeContext {
  const DdnsTarget& target;
  const DdnsAddresses& addresses;
  EventPump& pump;
  HttpLimits limits;
  std::function<HttpResponse(HttpRequest)> send;
};

}  // namespace tarvelle
