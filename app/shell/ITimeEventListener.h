// Listeners of the view's periodic time ticks (75 ms).
#pragma once
#include <cstdint>

namespace vrkui {

class ITimeEventListener {
public:
    virtual ~ITimeEventListener() = default;
    // counter: the performance counter now. True when the view must redraw.
    virtual bool OnTimeEvent(std::int64_t counter) = 0;
};

}  // namespace vrkui
