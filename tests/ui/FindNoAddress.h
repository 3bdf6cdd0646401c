#pragma once
// A check that finds no address whatever this machine's interfaces hold, and sends nothing on
// the way: a route trace of no hops. (The local method would take an interface's documentation
// address, 192.0.2.x, for a public one, and the check would then mail the groups' servers.)
#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"

namespace tarvelle::test {

inline void FindNoAddress(SettingsStore& store) {
  store.WriteInt(keys::kMethod, 1);
  store.WriteText(keys::kTraceHost, "203.0.113.9");
  store.WriteInt(keys::kMaximumHops, 0);
}

}  // namespace tarvelle::test
