/* A program that uses the integration library as other programs do, through its C header only.
 * Built twice: against LindroAPI, and with LINDRO_API_WIDE against LindroAPIU.
 *
 * Runs its arguments as steps and prints one line for each:
 *   startup | hookoff | hangup     "<step> <result>"
 *   locale NAME                    "locale ok" / "locale failed": LC_CTYPE becomes NAME (C.UTF-8 at first)
 *   dial NAME NUMBER               "dial <result>" (bytes in LC_CTYPE's charset; the wide build
 *                                  converts them)
 *   observe | unobserve            "observe <result>": adds / removes the observer
 *   unobserve-other                "unobserve-other <result>": removes a callback never added
 *   events N                       waits up to 10 s for N events; "event <argc> <argv joined by |>"
 *   follow N                       prints each event as it comes, until N came or none came for 10 s
 *   await NAME                     waits up to 10 s for an event NAME; "await NAME ok" / "await NAME missed"
 *   stop                           "stop", then stops the whole process (SIGSTOP) until it is continued
 */
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "api/lindro_api.h"

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed;
static char events[64][512];
static char names[64][128];
static int eventCount = 0;

static void Observer(int argc, char** argv) {
  int i;
  pthread_mutex_lock(&mutex);
  if (eventCount < 64) {
    snprintf(names[eventCount], sizeof names[eventCount], "%s", argc > 0 ? argv[0] : "");
    char* line = events[eventCount++];
    snprintf(line, 512, "event %d", argc);
    for (i = 0; i < argc; ++i) {
      strncat(line, i ? "|" : " ", 511 - strlen(line));
      strncat(line, argv[i], 511 - strlen(line));
    }
  }
  pthread_cond_signal(&changed);
  pthread_mutex_unlock(&mutex);
}

static void Unused(int argc, char** argv) {
  (void)argc;
  (void)argv;
}

static void WaitForEvents(int wanted) {
  struct timespec deadline;
  int i;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 10;
  pthread_mutex_lock(&mutex);
  while (eventCount < wanted)
    if (pthread_cond_timedwait(&changed, &mutex, &deadline) != 0) break;
  for (i = 0; i < eventCount; ++i) printf("%s\n", events[i]);
  pthread_mutex_unlock(&mutex);
}

static void FollowEvents(int wanted) {
  int printed = 0;
  pthread_mutex_lock(&mutex);
  while (printed < wanted) {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 10;
    while (eventCount <= printed)
      if (pthread_cond_timedwait(&changed, &mutex, &deadline) != 0) break;
    if (eventCount <= printed) break;
    printf("%s\n", events[printed++]);
    fflush(stdout);
  }
  pthread_mutex_unlock(&mutex);
}

static int Came(const char* name) {
  int i;
  for (i = 0; i < eventCount; ++i)
    if (strcmp(names[i], name) == 0) return 1;
  return 0;
}

static void AwaitEvent(const char* name) {
  struct timespec deadline;
  int came;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 10;
  pthread_mutex_lock(&mutex);
  while (!Came(name))
    if (pthread_cond_timedwait(&changed, &mutex, &deadline) != 0) break;
  came = Came(name);
  pthread_mutex_unlock(&mutex);
  printf("await %s %s\n", name, came ? "ok" : "missed");
}

#if defined(LINDRO_API_WIDE)
static LindroChar* Text(const char* utf8) {
  size_t length = strlen(utf8) + 1;
  wchar_t* wide = calloc(length, sizeof(wchar_t));
  if (mbstowcs(wide, utf8, length) == (size_t)-1) wide[0] = 0;
  return wide;
}
static void Release(LindroChar* text) { free(text); }
#else
static LindroChar* Text(char* text) { return text; }
static void Release(LindroChar* text) { (void)text; }
#endif

int main(int argc, char** argv) {
  pthread_condattr_t attributes;
  int i;
  setlocale(LC_CTYPE, "C.UTF-8");
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&changed, &attributes);
  for (i = 1; i < argc; ++i) {
    const char* step = argv[i];
    if (strcmp(step, "startup") == 0) {
      printf("startup %d\n", lindroStartup());
    } else if (strcmp(step, "hookoff") == 0) {
      printf("hookoff %d\n", lindroHookOff());
    } else if (strcmp(step, "hangup") == 0) {
      printf("hangup %d\n", lindroHangUp());
    } else if (strcmp(step, "locale") == 0 && i + 1 < argc) {
      printf("locale %s\n", setlocale(LC_CTYPE, argv[++i]) ? "ok" : "failed");
    } else if (strcmp(step, "dial") == 0 && i + 2 < argc) {
      LindroChar* name = Text(argv[i + 1]);
      LindroChar* number = Text(argv[i + 2]);
      printf("dial %d\n", lindroDial(name, number));
      Release(name);
      Release(number);
      i += 2;
    } else if (strcmp(step, "observe") == 0) {
      printf("observe %d\n", lindroAddObserver(Observer));
    } else if (strcmp(step, "unobserve") == 0) {
      printf("unobserve %d\n", lindroRemoveObserver(Observer));
    } else if (strcmp(step, "unobserve-other") == 0) {
      printf("unobserve-other %d\n", lindroRemoveObserver(Unused));
    } else if (strcmp(step, "events") == 0 && i + 1 < argc) {
      WaitForEvents(atoi(argv[++i]));
    } else if (strcmp(step, "follow") == 0 && i + 1 < argc) {
      FollowEvents(atoi(argv[++i]));
    } else if (strcmp(step, "await") == 0 && i + 1 < argc) {
      AwaitEvent(argv[++i]);
    } else if (strcmp(step, "stop") == 0) {
      printf("stop\n");
      fflush(stdout);
      raise(SIGSTOP);
      continue;
    } else {
      printf("unknown step %s\n", step);
      return 2;
    }
    fflush(stdout);
  }
  return 0;
}
