#include <gtest/gtest.h>

#include "platform/input_files.h"

// Each test is a run of its own: the inputs an earlier test read refuse none of its outputs,
// whatever inode and change time a later file happens to get.
namespace {

class FreshRun : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::ForgetInputFiles(); }
};

const bool kFreshRuns = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRun);
    return true;
}();

} // namespace
