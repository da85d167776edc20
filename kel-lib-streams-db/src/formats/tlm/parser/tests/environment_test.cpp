// Every test process roots the application folders (options file, units profile) in a temporary
// folder before anything builds them, so that no test reaches a real user's folders.
#include <gtest/gtest.h>

#include <memory>

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "tests/support/temp-dir.h"

namespace
{
class TlmEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        base_ = std::make_unique<testsupport::TempDir>();
        CExePathName::GetInstance().SetBaseFolderW(base_->wstr());
        CExePathName::GetInstance().SetBaseFolderA(base_->str());
    }
    void TearDown() override { base_.reset(); }

private:
    std::unique_ptr<testsupport::TempDir> base_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TlmEnvironment);
} // namespace
