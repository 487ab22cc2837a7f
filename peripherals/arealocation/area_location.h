#pragma once
// The number-location library: where a Chinese phone number belongs. Two C entry points.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of QueryNumArea. Only 0 and -3 put an answer into the buffer.
enum {
  AREA_FOUND = 0,          // the place of the number
  AREA_BAD_ARGUMENT = -1,  // a null pointer
  AREA_NO_DATA = -2,       // the data file cannot be read or is damaged
  AREA_RANGE_ONLY = -3,    // the number lies in an operator's range whose place is not known: the operator
  AREA_UNKNOWN = -4,       // no location for the number
  AREA_NOT_NUMBER = -5,    // the number holds something other than digits (a leading "+" allowed)
};

// The version of the data-file format this library reads.
int32_t QueryVersion(void);

// number: a national number ("0" and the area code, or an 11-digit mobile number), or one with
// "0086" or "+86" in front. answer: 100 bytes, receives a zero-terminated GBK text. dataFile: the
// path of "AreaLocation.dat". The data file is read once per path and kept.
int32_t QueryNumArea(const char* number, char* answer, const char* dataFile);

#ifdef __cplusplus
}
#endif
