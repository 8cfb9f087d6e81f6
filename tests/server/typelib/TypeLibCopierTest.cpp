#include "TypeLibCopier.h"
#include <gtest/gtest.h>
