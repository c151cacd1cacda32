/*
 * Supplies the path search in force until another is installed: both calls report completion at
 * once and leave the path untouched.
 */
#include "data/mission/path_search_interface.h"

namespace {

class OruDefaultPathSearch final : public IOruPathSearch {
public:
    bool FindPath(bool, const KvVector3&, const KvVector3&, std::vector<KvVector3>&, int32_t) override {
        return true;
    }
    bool ContinuePathSearch(std::vector<KvVector3>&, int32_t) override { return true; }
};

} // namespace

// The local static is built on the first call, so start-up order does not matter.
IOruPathSearch& GetDefaultPathSearch() {
    static OruDefaultPathSearch search;
    return search;
}

IOruPathSearch* gIOruPathSearch = &GetDefaultPathSearch();
