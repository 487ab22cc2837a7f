#pragma once

// The library is built with hidden visibility; only what carries this mark is exported.
#if defined(__GNUC__)
#define QUICK_API __attribute__((visibility("default")))
#else
#define QUICK_API
#endif
