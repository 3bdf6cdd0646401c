#include "app/common/Engine.h"

#include "detect/AddressDetectors.h"
#include "notify/OnlinePublisher.h"

namespace tarvelle {
namespace {

// Until the mail groups can be read, there are none.
class NoGroups final : public MailGroupSource {
 public:
  void RebuildGroups() override {}
  const std::vector<CEmail>& Groups() const override { return groups_; }

 private:
  std::vector<CEmail> groups_;
};

class NoMailer final : public GroupMailer {
 public:
  bool SendGroupMail(CSmtpSink&, const std::string&, const CEmail&) override { return false; }
  void DestroyCurrentClient() override {}
};

}  // namespace

struct Engine::Steps {
  Steps(const AppSettings& settings, ActivityLog& log, EventPump& pump)
      : detectors(settings, log, pump), publisher(settings, log, pump) {}
  AddressDetectors detectors;
  NoGroups groups;
  NoMailer mailer;
  OnlinePublisher publisher;
};

Engine::Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view)
    : store_(store), log_(clock) {
  settings_.Load(store_);
  steps_ = std::make_unique<Steps>(settings_, log_, pump);
  cycle_ = std::make_unique<MonitoringCycle>(CycleParts{store_, settings_, log_, pump,
                                                        steps_->detectors, steps_->groups,
                                                        steps_->mailer, steps_->publisher, view});
}

Engine::~Engine() = default;

}  // namespace tarvelle
