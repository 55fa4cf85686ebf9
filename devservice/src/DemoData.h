#pragma once

#include "Store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsvc {

// The demo data of a first start, and the random visitors of the simulator.
class DemoData {
public:
    // Runs inside Store's lock and transaction.
    static void seed(Store& store, const std::string& email, const std::string& password, std::int64_t now);

    static VisitorProfile randomVisitor(const std::vector<std::int64_t>& websiteIds);
    static std::string randomOpeningLine();
    static std::string randomFollowUpLine();
};

} // namespace devsvc
