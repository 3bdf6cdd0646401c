#include "1-core/AddressMethod.h"

namespace tarvelle {

const MethodRow& PickAddressMethod(std::span<const MethodRow> methods, std::int32_t stored) {
  for (const MethodRow& row : methods) {
    if (row.id == stored)
      return row;
  }
  return methods.front();
}

}  // namespace tarvelle
