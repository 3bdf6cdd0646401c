#include "1-core/AddressMethod.h"

namespace tarvelle {

const MethodRow& PickAddressMethod(std::span<const MethodRow> methods, std::int32_t stored) {
  for (const MethodRow& row : methods) {
    if (row.id == stored)
      return row;
  }
  return methods.front();
}

std::string FindConfirmedAddress(std::span<const MethodRow> methods, const MethodContext& context) {
  const AppSettings& settings = context.settings;
  const MethodRow& row = PickAddressMethod(methods, settings.method);
  std::string address = row.make()->FindAddress(context);
  if (address.empty() || address == settings.currentAddress || settings.confirmAddress == 0 ||
      !row.confirmedBy || *row.confirmedBy == row.id)
    return address;
  const MethodRow& second = PickAddressMethod(methods, *row.confirmedBy);
  if (second.id != *row.confirmedBy)
    return address;
  const std::string first(row.name);
  const std::string other(second.name);
  context.log.AddLogLine("以 %s 確認新位址 %s...", other.c_str(), address.c_str());
  const std::string confirming = second.make()->FindAddress(context);
  if (confirming.empty()) {
    context.log.AddLogLine("無法以 %s 確認位址 %s，仍使用 %s 的結果", other.c_str(),
                           address.c_str(), first.c_str());
  } else if (confirming != address) {
    context.log.AddLogLine("位址不一致：%s 得到 %s，%s 得到 %s；本次不更新，下次檢查再試",
                           first.c_str(), address.c_str(), other.c_str(), confirming.c_str());
    return {};
  }
  return address;
}

}  // namespace tarvelle
