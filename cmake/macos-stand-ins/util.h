/* A stand-in for macOS's <util.h> where a tool chain lacks it: the pseudo-
   terminal functions of libSystem that the tests use, as documented in
   openpty(3). */
#ifndef RETTANGOLO_MACOS_UTIL_STAND_IN_H
#define RETTANGOLO_MACOS_UTIL_STAND_IN_H

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#ifdef __cplusplus
extern "C" {
#endif

int openpty(int *amaster, int *aslave, char *name, struct termios *termp, struct winsize *winp);
pid_t forkpty(int *amaster, char *name, struct termios *termp, struct winsize *winp);

#ifdef __cplusplus
}
#endif

#endif
