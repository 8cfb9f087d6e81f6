// The object map's order: registration, removal and the class-object search
// follow it. Its cache and codes are tested through DllGetClassObject
// (ExportsTest.cpp).
#include "ObjectMap.h"

#include <gtest/gtest.h>

#include "doZororaviv.h"

namespace {

TEST(ObjectMapTest, EntriesInRegistrationOrder) {
  const CLSID* expected[] = {&CLSID_CVQAbitraryResampler, &CLSID_CVQInterpolate, &CLSID_CUpSampler};
  int i = 0;
  for (const ObjectMapEntry& entry : ObjectMap()) {
    ASSERT_LT(i, 3);
    EXPECT_TRUE(IsEqualCLSID(*entry.clsid, *expected[i])) << i;
    ++i;
  }
  EXPECT_EQ(i, 3);
}

}  // namespace
