// ROOT's message handler: the stand-in's own messages (the version check's
// warning) go to the installed handler. The default handler writes
// "Warning in <LOCATION>: MESSAGE" and a line end on standard output.
#ifndef KAVRA_STANDIN_TERROR_H
#define KAVRA_STANDIN_TERROR_H

#include "Rtypes.h"

constexpr Int_t kWarning = 2000;

typedef void (*ErrorHandlerFunc_t)(int level, Bool_t abort, const char *location, const char *msg);

// Installs a handler (nullptr: the default one) and returns the previous.
ErrorHandlerFunc_t SetErrorHandler(ErrorHandlerFunc_t handler);
ErrorHandlerFunc_t GetErrorHandler();
void DefaultErrorHandler(int level, Bool_t abort, const char *location, const char *msg);

// A warning, formatted as by printf, to the current handler.
void Warning(const char *location, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
