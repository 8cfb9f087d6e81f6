// Names and messages of the status codes, the version, the length rule.
#include "Status.h"
#include "ApiSupport.h"
#include "MultiChannelExactConverter.h"

namespace {

struct Entry {
  int32_t code;
  const char* name;
  const char* message;
};

constexpr Entry kEntries[] = {
    {DZR_OK, "DZR_OK", "success"},
    {DZR_E_BUILD, "DZR_E_BUILD", "the configuration could not be built"},
    {DZR_E_REJECTED, "DZR_E_REJECTED", "the block was refused and the stream restarted"},
    {DZR_E_STATE, "DZR_E_STATE", "not ready for this call (nothing to flush, or a failed stream)"},
    {DZR_E_TOO_SHORT, "DZR_E_TOO_SHORT", "the block is shorter than the shortest accepted"},
    {DZR_E_ARGUMENT, "DZR_E_ARGUMENT", "an argument is out of range"},
    {DZR_E_NULL, "DZR_E_NULL", "a required pointer is null"},
    {DZR_E_CAPACITY, "DZR_E_CAPACITY", "the output buffer is too small for the call"},
    {DZR_E_NO_MEMORY, "DZR_E_NO_MEMORY", "out of memory"},
    {DZR_E_UNSUPPORTED, "DZR_E_UNSUPPORTED", "these rates cannot be converted"},
    {DZR_E_INTERNAL, "DZR_E_INTERNAL", "internal error"},
};

const Entry* Find(int32_t status) {
  for (const Entry& e : kEntries)
    if (e.code == status) return &e;
  return nullptr;
}

}  // namespace

namespace dzr_detail {

int32_t FromCore(int32_t status) {
  switch (status) {
    case VQStatus::kOk:
    case VQStatus::kBuildFailed:
    case VQStatus::kBlockRejected:
    case VQStatus::kNotInitialised:
    case VQStatus::kStageTooShort:
    case VQStatus::kBadArgument: return status;
    case CMultiChannelExactConverter::kUnsupported: return DZR_E_UNSUPPORTED;
    case CMultiChannelExactConverter::kOutOfMemory: return DZR_E_NO_MEMORY;
    default: return DZR_E_INTERNAL;
  }
}

}  // namespace dzr_detail

extern "C" {

DZR_API const char* dzr_version(void) {
  return DZR_VERSION_STRING;
}

DZR_API const char* dzr_status_name(int32_t status) {
  const Entry* e = Find(status);
  return e ? e->name : "DZR_E_UNKNOWN";
}

DZR_API const char* dzr_status_message(int32_t status) {
  const Entry* e = Find(status);
  return e ? e->message : "unknown status code";
}

DZR_API int64_t dzr_output_length(int64_t frames, int32_t in_rate, int32_t out_rate) {
  if (frames < 1 || in_rate < 1 || out_rate < 1) return 0;
  if (frames / in_rate > (INT64_MAX - out_rate) / out_rate) return DZR_E_ARGUMENT;
  return CMultiChannelExactConverter::OutputLength(frames, in_rate, out_rate);
}

}  // extern "C"
