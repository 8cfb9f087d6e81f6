#include "nsp.h"
