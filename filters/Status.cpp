/*
 * Maps each status code to a fixed English text, telling positive values apart as counts.
 */
#include "Status.h"

namespace VQStatus {

const char* toString(int32_t status) {
  switch (status) {
    case kOk: return "success";
    case kBuildFailed: return "the configuration could not be built";
    case kBlockRejected: return "the block was rejected and the stream restarted";
    case kNotInitialised: return "not initialised";
    case kStageTooShort: return "a two-times stage received fewer than 50 samples";
    case kBadArgument: return "an argument is out of range";
    // Zero is matched by kOk above, so a count of 0 reads as success.
    default: return status > 0 ? "a count, not a status" : "unknown status";
  }
}

}  // namespace VQStatus
