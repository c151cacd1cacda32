#pragma once

#include <algorithm>
#include <vector>

// The live drawables of one kind that keep dynamic device buffers: a device reset must release
// every one of them, since dynamic memory goes with the old device.
template <class T> class KvDynamicRegistry {
public:
    static void Register(T* item) {
        std::vector<T*>& items = Items();
        if (std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(item);
        }
    }

    static void Unregister(T* item) {
        std::vector<T*>& items = Items();
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
    }

    static std::vector<T*>& Items() {
        static std::vector<T*> items;
        return items;
    }
};
