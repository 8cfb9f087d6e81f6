// The converters compared in one run: ours first, then the peers.
#pragma once

#include <memory>
#include <vector>

#include "IResampler.h"

std::vector<std::unique_ptr<IResampler>> MakeContenders(int ourMode);
