// A stand-in for the number-location library, built in three variants.
#include <stdint.h>
#include <string.h>

#if !defined(FAKE_NO_VERSION)
__attribute__((visibility("default"))) int32_t QueryVersion(void) { return 1; }
#endif

#if !defined(FAKE_NO_QUERY)
// The number names the result: "r0" and "r3" answer "\xB1\xB1\xBE\xA9" (GBK for Beijing),
// "r4" fills the buffer all the same, "full" fills all 100 bytes without a terminating zero.
__attribute__((visibility("default"))) int32_t QueryNumArea(const char* number, char* answer, const char* dataFile) {
  (void)dataFile;
  if (strcmp(number, "full") == 0) {
    memset(answer, 'A', 100);
    return 0;
  }
  if (strcmp(number, "r0") == 0 || strcmp(number, "r3") == 0 || strcmp(number, "r4") == 0) {
    strcpy(answer, "\xB1\xB1\xBE\xA9");
    return number[1] == '0' ? 0 : number[1] == '3' ? -3 : -4;
  }
  if (strcmp(number, "path") == 0) {  /* the data path of the test, as UTF-8 */
    strcpy(answer, strcmp(dataFile, "/program/data/\xE4\xB8\xAD.dat") == 0 ? "utf-8" : "other");
    return 0;
  }
  return -4;
}
#endif
