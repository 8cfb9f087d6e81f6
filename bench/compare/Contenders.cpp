/*
 * Builds the set of converters that a comparison runs, as a fresh list owned by the caller.
 * Libraries with several quality settings appear once per setting, so each entry acts as a
 * separate contender. Nothing is started here: each entry needs its own Start before it takes
 * input.
 */
#include "Contenders.h"

#include <samplerate.h>
#include <soxr.h>

#include "EngineResampler.h"
#include "SampleRateResampler.h"
#include "SoxrResampler.h"
#include "SpeexResampler.h"
#include "SwrResampler.h"
#include "ZitaResampler.h"

std::vector<std::unique_ptr<IResampler>> MakeContenders(int ourMode) {
  std::vector<std::unique_ptr<IResampler>> all;
  all.emplace_back(new CEngineResampler(ourMode));
  all.emplace_back(new CSoxrResampler(SOXR_LQ, "soxr LQ"));
  all.emplace_back(new CSoxrResampler(SOXR_MQ, "soxr MQ"));
  all.emplace_back(new CSoxrResampler(SOXR_HQ, "soxr HQ"));
  all.emplace_back(new CSampleRateResampler(SRC_SINC_FASTEST, "src fastest"));
  all.emplace_back(new CSampleRateResampler(SRC_SINC_MEDIUM_QUALITY, "src medium"));
  all.emplace_back(new CSpeexResampler(3));
  all.emplace_back(new CSpeexResampler(5));
  all.emplace_back(new CSpeexResampler(10));
  all.emplace_back(new CZitaResampler(16));
  all.emplace_back(new CZitaResampler(32));
  all.emplace_back(new CSwrResampler());
  return all;
}
