// The view's worker thread starts, idles and is gone as soon as it is stopped.
#include "surface/CBackgroundProcessManager.h"
#include "surface/surface_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The name is set by the thread itself, just after it starts.
bool WaitForWorkers(int count)
{
    for (int i = 0; i < 2000 && surfacetest::WorkerThreadCount() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return surfacetest::WorkerThreadCount() == count;
}

TEST(BackgroundProcessManager, FiveWorkersStartAndLeaveNoThreadBehind)
{
    const int before = surfacetest::WorkerThreadCount();
    {
        std::vector<std::unique_ptr<dravvel::CBackgroundProcessManager>> workers;
        for (int i = 0; i < 5; ++i) {
            workers.push_back(std::make_unique<dravvel::CBackgroundProcessManager>());
            EXPECT_TRUE(workers.back()->Start());
            EXPECT_FALSE(workers.back()->Start());
            EXPECT_TRUE(workers.back()->IsRunning());
        }
        EXPECT_TRUE(WaitForWorkers(before + 5));
        workers[0]->Stop();
        EXPECT_FALSE(workers[0]->IsRunning());
        workers[0]->Stop();
        EXPECT_TRUE(workers[0]->Start());  // a stopped worker can run again
    }
    EXPECT_EQ(surfacetest::WorkerThreadCount(), before);
}

}  // namespace
