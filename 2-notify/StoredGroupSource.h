#pragma once
// The cycle's MailGroupSource where there is no group list (tarvelle-cli): every rebuild reads the
// groups from the settings file again, so what `tarvelle-cli groups` or the window stored since
// the last check is what gets mailed. Nothing is written back.
#include "1-core/CycleSteps.h"
#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"
#include "2-notify/MailGroupList.h"

namespace tarvelle {

class StoredGroupSource final : public MailGroupSource {
 public:
  explicit StoredGroupSource(SettingsStore& store) : store_(store), list_(store) {}

  void RebuildGroups() override { list_.LoadGroups(store_.ReadInt(keys::kVersion)); }
  const std::vector<MailGroup>& Groups() const override { return list_.Groups(); }

 private:
  SettingsStore& store_;
  MailGroupList list_;
};

}  // namespace tarvelle
