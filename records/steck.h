#pragma once

#include <cassert>
#include <vector>

#include "records/records.h"

// The record stack. Records go in and come out by copy; positions count from 0 in the
// order of Push. Backed by a vector so that Push and At cost O(1).
template <typename T> class sTeck {
public:
    void Push(T value) { items_.push_back(std::move(value)); }

    int Count() const { return static_cast<int>(items_.size()); }

    // Out-of-range positions clamp to the first or the last element; callers rely on it.
    // An empty stack has no element to give: that is a caller's fault.
    T At(int index) const {
        assert(!items_.empty());
        return items_[Clamp(index)];
    }

    void Replace(int index, T value) {
        assert(index < Count());
        items_[Clamp(index)] = std::move(value);
    }

private:
    std::size_t Clamp(int index) const {
        if (index <= 0)
            return 0;
        if (index >= Count())
            return items_.size() - 1;
        return static_cast<std::size_t>(index);
    }

    std::vector<T> items_;
};
