#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

// The simulation manager's path search as the setup data asks for it. It belongs on the
// simulation manager's own interface; until that carries it, this is where callers reach it.
class IOruPathSearch {
public:
    // Starts a search from start to end; with fromFloors set it starts from the floors of the
    // levels under start. True when the path is complete and its points were appended to path;
    // false when the search could not finish at once.
    virtual bool FindPath(bool fromFloors, const KvVector3& start, const KvVector3& end,
                          std::vector<KvVector3>& path, int32_t options) = 0;
    // Advances the pending searches within the step budget and appends the points of a finished
    // search to path.
    virtual bool ContinuePathSearch(std::vector<KvVector3>& path, int32_t stepBudget) = 0;

protected:
    ~IOruPathSearch() = default;
};

// Never null: until a simulation is wired there is no scene, so every search ends at once with
// no points.
extern IOruPathSearch* gIOruPathSearch;
IOruPathSearch& GetDefaultPathSearch();
