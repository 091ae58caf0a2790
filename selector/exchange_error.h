// The one error the selector reports: an exchange file that is complete but
// cannot be right, or that cannot be read or written at all. The message
// names the file and, where there is one, the offending token.
#pragma once

#include <stdexcept>

namespace selector {

class exchange_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace selector
