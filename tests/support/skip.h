#pragma once

#include <gtest/gtest.h>

// Skips the rest of a test on Windows, where what it checks does not exist; `why` says what.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " << why
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif
