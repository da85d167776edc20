// Every test process roots the process-wide application folders in a temporary folder before
// anything builds them, so that nothing here can reach a real user's profile.
#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
class UnitsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        base_ = std::make_unique<testsupport::TempDir>();
        CExePathName::GetInstance().SetBaseFolderW(base_->wstr());
    }
    void TearDown() override { base_.reset(); }

private:
    std::unique_ptr<testsupport::TempDir> base_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);
} // namespace
