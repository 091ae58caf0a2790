#include "selector/femo.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <functional>
#include <utility>

namespace selector {

namespace {

// The members ordered by how often they were chosen, then by admission: the
// least chosen are a prefix, in admission order, and the draw picks among
// them by position, so each choice costs a logarithm of the archive size.
using choice_key = std::pair<std::uint64_t, std::size_t>; // times chosen, position
using choice_order =
    __gnu_pbds::tree<choice_key, __gnu_pbds::null_type, std::less<choice_key>,
                     __gnu_pbds::rb_tree_tag, __gnu_pbds::tree_order_statistics_node_update>;

} // namespace

std::vector<int> femo::choose_parents(std::size_t count) {
    auto &members = archive_.members();
    choice_order order;
    for (std::size_t i = 0; i < members.size(); ++i) {
        order.insert({members[i].data.times_chosen, i});
    }
    std::vector<int> parents;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t fewest = order.begin()->first;
        const std::size_t tied = order.order_of_key({fewest + 1, 0});
        const auto chosen_at = order.find_by_order(random_.below(tied));
        const choice_key chosen = *chosen_at;
        order.erase(chosen_at);
        order.insert({chosen.first + 1, chosen.second});
        ++members[chosen.second].data.times_chosen;
        parents.push_back(members[chosen.second].data.id);
    }
    return parents;
}

} // namespace selector
