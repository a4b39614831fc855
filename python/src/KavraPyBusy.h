// The "one thread at a time" rule of the objects Python owns: a run that
// releases the interpreter lock marks its object busy, and any other call
// on it from another thread raises instead of racing on its generators and
// bookkeeping. The flag is only read and written with the lock held.
#ifndef KAVRAPYBUSY_H
#define KAVRAPYBUSY_H

#include <stdexcept>
#include <string>
#include <utility>

class KavraPyBusyFlag {
public:
   // `message`: the error raised while the object is busy.
   explicit KavraPyBusyFlag(std::string message) : fMessage(std::move(message)) {}

   // Throws std::runtime_error (RuntimeError) while the object is busy.
   void Check() const
   {
      if (fBusy) throw std::runtime_error(fMessage);
   }

   // Marks the object busy for its lifetime (after Check).
   class Guard {
   public:
      explicit Guard(KavraPyBusyFlag &flag) : fFlag(flag)
      {
         fFlag.Check();
         fFlag.fBusy = true;
      }
      ~Guard() { fFlag.fBusy = false; }
      Guard(const Guard &) = delete;
      Guard &operator=(const Guard &) = delete;

   private:
      KavraPyBusyFlag &fFlag;
   };

private:
   std::string fMessage;
   bool fBusy = false;
};

#endif
