#pragma once
// WeightUtil<T>: values with integer weights, drawn at random in proportion to their weight,
// with (Pop) or without (GetOne) removal. Main thread only.
//
// "null" / the default value is T{}: an empty set, or one whose weights add up to 0, yields it.
// Nothing here throws.
#include <algorithm>
#include <vector>

#include "engine/core/Random.h"

namespace keel {

template <class T>
class WeightUtil {
public:
    struct Val {
        T val{};
        int weight = 0;
    };

    std::vector<Val> valList;
    int totalWeight = 0;
    bool sorted = false;

    // The same value may be added more than once.
    void SetVal(T t, int w) {
        valList.push_back(Val{std::move(t), w});
        sorted = false;
        totalWeight += w;
    }

    // Ascending weight; equal weights keep their insertion order.
    void Sort() {
        std::stable_sort(valList.begin(), valList.end(),
                         [](const Val& a, const Val& b) { return a.weight < b.weight; });
        sorted = true;
    }

    T GetOne() {
        const auto chosen = Draw();
        return chosen == valList.end() ? T{} : chosen->val;
    }

    bool CanPop() const { return !valList.empty(); }

    T Pop() {
        const auto chosen = Draw();
        if (chosen == valList.end()) return T{};
        T taken = std::move(chosen->val);
        totalWeight -= chosen->weight;
        valList.erase(chosen);
        return taken;
    }

private:
    // The entry whose running weight sum first exceeds a uniform draw from 0 .. totalWeight - 1.
    typename std::vector<Val>::iterator Draw() {
        if (totalWeight == 0) return valList.end();
        if (!sorted) Sort();
        const int r = engine::Random::Range(0, totalWeight);
        int sum = 0;
        for (auto it = valList.begin(); it != valList.end(); ++it) {
            sum += it->weight;
            if (r < sum) return it;
        }
        return valList.end();
    }
};

}  // namespace keel
