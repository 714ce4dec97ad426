#include "analysis/wave_solve.h"
#include <gtest/gtest.h>
