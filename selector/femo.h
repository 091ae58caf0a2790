// femo: the archive of semo, but every parent is the member chosen least
// often so far, so that the search spreads evenly over the archive.
#pragma once

#include "selector/semo.h"

namespace selector {

class femo : public semo {
  public:
    using semo::semo;

    std::vector<int> choose_parents(std::size_t count) override;
};

} // namespace selector
