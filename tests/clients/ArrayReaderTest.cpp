// CArrayReader, which the script clients trust to show them the server's
// results: values and bit patterns element by element with the array's
// bounds, references followed, anything but a one-dimensional VT_R4 array
// refused.
#include "ArrayReader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SAFEARRAY* Singles(const float* values, ULONG n, LONG lower) {
  SAFEARRAYBOUND bound{n, lower};
  SAFEARRAY* a = SafeArrayCreate(VT_R4, 1, &bound);
  float* data = nullptr;
  SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
  if (n) std::memcpy(data, values, n * sizeof(float));
  SafeArrayUnaccessData(a);
  return a;
}

TEST(ArrayReader, ValuesAndBitsKeepTheBounds) {
  const float values[3] = {0.5f, -1.25f, 3.0e-39f};
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | VT_R4;
  V_ARRAY(&v) = Singles(values, 3, 1);
  for (auto form : {CArrayReader::Form::Values, CArrayReader::Form::Bits}) {
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(CArrayReader::Convert(v, form, &out), S_OK);
    ASSERT_EQ(V_VT(&out), VT_ARRAY | VT_VARIANT);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(V_ARRAY(&out), 1, &lower);
    SafeArrayGetUBound(V_ARRAY(&out), 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    VARIANT* items = nullptr;
    SafeArrayAccessData(V_ARRAY(&out), reinterpret_cast<void**>(&items));
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(V_VT(&items[k]), VT_R8);
      uint32_t bits;
      std::memcpy(&bits, &values[k], sizeof bits);
      EXPECT_EQ(V_R8(&items[k]), form == CArrayReader::Form::Values ? static_cast<double>(values[k])
                                                                    : static_cast<double>(bits));
    }
    SafeArrayUnaccessData(V_ARRAY(&out));
    VariantClear(&out);
  }

  // Through a script engine's VT_BYREF | VT_VARIANT reference, and by VT_BYREF.
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = &v;
  EXPECT_EQ(CArrayReader::TypeOf(ref), VT_ARRAY | VT_R4);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(CArrayReader::Convert(ref, CArrayReader::Form::Bits, &out), S_OK);
  VariantClear(&out);
  SAFEARRAY* array = V_ARRAY(&v);
  VARIANT byref;
  VariantInit(&byref);
  V_VT(&byref) = VT_ARRAY | VT_R4 | VT_BYREF;
  V_ARRAYREF(&byref) = &array;
  EXPECT_EQ(CArrayReader::Convert(byref, CArrayReader::Form::Values, &out), S_OK);
  VariantClear(&out);
  VariantClear(&v);
}

TEST(ArrayReader, EmptyArrayGivesAnEmptyArray) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | VT_R4;
  V_ARRAY(&v) = Singles(nullptr, 0, 1);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(CArrayReader::Convert(v, CArrayReader::Form::Bits, &out), S_OK);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(V_ARRAY(&out), 1, &lower);
  SafeArrayGetUBound(V_ARRAY(&out), 1, &upper);
  EXPECT_EQ(upper - lower + 1, 0);
  VariantClear(&out);
  VariantClear(&v);
}

TEST(ArrayReader, AnythingElseIsRefused) {
  VARIANT out;
  VariantInit(&out);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CArrayReader::Convert(v, CArrayReader::Form::Values, &out),
            DISP_E_TYPEMISMATCH);  // empty
  V_VT(&v) = VT_R4;
  V_R4(&v) = 1.0f;
  EXPECT_EQ(CArrayReader::Convert(v, CArrayReader::Form::Values, &out),
            DISP_E_TYPEMISMATCH);  // a number
  SAFEARRAYBOUND bound{4, 0};
  V_VT(&v) = VT_ARRAY | VT_R8;
  V_ARRAY(&v) = SafeArrayCreate(VT_R8, 1, &bound);
  EXPECT_EQ(CArrayReader::Convert(v, CArrayReader::Form::Values, &out),
            DISP_E_TYPEMISMATCH);  // doubles
  VariantClear(&v);
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  V_VT(&v) = VT_ARRAY | VT_R4;
  V_ARRAY(&v) = SafeArrayCreate(VT_R4, 2, bounds);
  EXPECT_EQ(CArrayReader::Convert(v, CArrayReader::Form::Values, &out),
            DISP_E_TYPEMISMATCH);  // 2-D
  VariantClear(&v);
  EXPECT_EQ(V_VT(&out), VT_EMPTY);
}

}  // namespace
