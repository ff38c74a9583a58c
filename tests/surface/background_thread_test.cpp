// The view's worker thread starts, idles and is gone as soon as it is stopped.
#include "surface/CBackgroundProcessManager.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <vector>

namespace {

// Threads of this process, from /proc.
int ThreadCount()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

TEST(BackgroundProcessManager, FiveWorkersStartAndLeaveNoThreadBehind)
{
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    {
        std::vector<std::unique_ptr<dravvel::CBackgroundProcessManager>> workers;
        for (int i = 0; i < 5; ++i) {
            workers.push_back(std::make_unique<dravvel::CBackgroundProcessManager>());
            EXPECT_TRUE(workers.back()->Start());
            EXPECT_FALSE(workers.back()->Start());
            EXPECT_TRUE(workers.back()->IsRunning());
        }
        EXPECT_EQ(ThreadCount(), before + 5);
        workers[0]->Stop();
        EXPECT_FALSE(workers[0]->IsRunning());
        workers[0]->Stop();
        EXPECT_TRUE(workers[0]->Start());  // a stopped worker can run again
    }
    EXPECT_EQ(ThreadCount(), before);
}

}  // namespace
