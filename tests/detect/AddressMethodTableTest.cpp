/*
 * Checks the address-method table. Ids 0 to 3 pick their named rows, and any other id, such as 7
 * or -1, picks the row named local. Each row's id equals its position, and each row's make
 * function returns non-null.
 */
#include "2-detect/AddressMethodTable.h"

#include <gtest/gtest.h>

namespace tarvelle {
namespace {

TEST(AddressMethodTable, UnknownMethodActsAsLocal) {
  const std::span<const MethodRow> methods = AllAddressMethods();
  EXPECT_EQ(PickAddressMethod(methods, 0).name, "local");
  EXPECT_EQ(PickAddressMethod(methods, 1).name, "route-trace");
  EXPECT_EQ(PickAddressMethod(methods, 2).name, "web-page");
  EXPECT_EQ(PickAddressMethod(methods, 3).name, "stun");
  // Out-of-range ids fall back to local rather than failing.
  EXPECT_EQ(PickAddressMethod(methods, 7).name, "local");
  EXPECT_EQ(PickAddressMethod(methods, -1).name, "local");
}

// The settings dialog's radio at a position stores that position as "Method".
TEST(AddressMethodTable, RowsAreNumberedByTheirPosition) {
  const std::span<const MethodRow> methods = AllAddressMethods();
  for (std::size_t position = 0; position < methods.size(); ++position) {
    EXPECT_EQ(methods[position].id, static_cast<AddressMethodId>(position)) << position;
    EXPECT_NE(methods[position].make(), nullptr) << position;
  }
}

}  // namespace
}  // namespace tarvelle
