#pragma once
#include <functional>

namespace engine {

// Uniform whole number in [minInclusive, maxExclusive).
int RandomRange(int minInclusive, int maxExclusive);
// Tests fix the draw: the function gets the range and returns the number.
void SetRandomSource(std::function<int(int, int)> source);

}  // namespace engine
