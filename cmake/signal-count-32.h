// Included before anything else in a build for the tests: NSIG made 32, as
// FreeBSD has it, whose real-time signals (65 to 126) lie above it. The
// key wait must hold every signal it watches without reaching past NSIG.
#include <signal.h>
#undef NSIG
#define NSIG 32
