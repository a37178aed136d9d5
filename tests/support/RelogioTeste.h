#pragma once

#include <map>

#include "platform/forms/TForm.h"
#include "platform/forms/TTimer.h"

namespace morva::test {

// A clock for the timers of a form: time moves only when the test says, and a timer that is
// enabled ticks each time its interval has passed since it was found enabled.
class RelogioTeste {
 public:
  explicit RelogioTeste(forms::TForm& form) : form_(form) {}

  void Avanca(int ms) {
    for (forms::TTimer* t : form_.Timers()) {
      if (!t->enabled || t->interval <= 0) {
        decorrido_.erase(t);
        continue;
      }
      int& d = decorrido_[t];
      d += ms;
      while (t->enabled && d >= t->interval) {
        d -= t->interval;
        form_.DispatchTimer(*t);
      }
      if (!t->enabled) decorrido_.erase(t);
    }
  }

 private:
  forms::TForm& form_;
  std::map<forms::TTimer*, int> decorrido_;
};

}  // namespace morva::test
