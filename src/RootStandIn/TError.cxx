#include "TError.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Constant-initialised, so that checks running at load find it set.
std::atomic<ErrorHandlerFunc_t> gHandler{&DefaultErrorHandler};

} // namespace

ErrorHandlerFunc_t SetErrorHandler(ErrorHandlerFunc_t handler)
{
   return gHandler.exchange(handler ? handler : &DefaultErrorHandler);
}

ErrorHandlerFunc_t GetErrorHandler() { return gHandler.load(); }

void DefaultErrorHandler(int level, Bool_t, const char *location, const char *msg)
{
   std::printf("%s in <%s>: %s\n", level >= kWarning ? "Warning" : "Info", location, msg);
}

void Warning(const char *location, const char *format, ...)
{
   va_list args;
   va_start(args, format);
   va_list copy;
   va_copy(copy, args);
   const int length = std::vsnprintf(nullptr, 0, format, copy);
   va_end(copy);
   std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
   if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
   va_end(args);
   gHandler.load()(kWarning, false, location, text.c_str());
}
