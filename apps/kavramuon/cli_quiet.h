// Keeps the library's lines on std::cout out of the data: dropped while a
// propagator is built (its start-up line), sent to standard error around
// propagation (its warnings), while data go to standard output through a
// stream of their own.
#ifndef KAVRAMUON_CLI_QUIET_H
#define KAVRAMUON_CLI_QUIET_H

#include <iostream>
#include <streambuf>

namespace kavracli {

class KavraNullBuffer : public std::streambuf {
protected:
   int_type overflow(int_type c) override { return traits_type::not_eof(c); }
   std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

// Points std::cout at another buffer for the lifetime of the object.
class KavraCoutRedirect {
public:
   explicit KavraCoutRedirect(std::streambuf *target) : fSaved(std::cout.rdbuf(target)) {}
   ~KavraCoutRedirect() { std::cout.rdbuf(fSaved); }
   KavraCoutRedirect(const KavraCoutRedirect &) = delete;
   KavraCoutRedirect &operator=(const KavraCoutRedirect &) = delete;

private:
   std::streambuf *fSaved;
};

// Points std::cout at nothing for the lifetime of the object.
class KavraQuietCout {
public:
   KavraQuietCout() : fRedirect(&fNull) {}

private:
   KavraNullBuffer fNull;
   KavraCoutRedirect fRedirect;
};

} // namespace kavracli

#endif
