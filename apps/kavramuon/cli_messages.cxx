#include "cli_messages.h"

#include "KavraLog.h"

#include <iostream>
#include <string>

namespace kavracli {

CLI::Option *AddQuiet(CLI::App &command, const char *more)
{
   const std::string help = std::string("no messages of the library") + (more ? more : "") + " on standard error";
   return command.add_flag("-q,--quiet", help);
}

void RouteLibraryMessages(const CLI::App &command)
{
   using kavramuon::KavraLogLevel;
   const CLI::Option *quiet = command.get_option_no_throw("--quiet");
   if (quiet && quiet->count() > 0) {
      kavramuon::SetLogSink(nullptr);
      return;
   }
   kavramuon::SetLogSink([](KavraLogLevel level, const std::string &line) {
      if (level == KavraLogLevel::kWarning || level == KavraLogLevel::kError) std::cerr << line << std::endl;
   });
}

} // namespace kavracli
