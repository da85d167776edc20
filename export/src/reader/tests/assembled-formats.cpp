// The reader's tests open sessions of the real formats: the table is filled as the exports fill it.
#include <gtest/gtest.h>

#include "export/reader-formats.h"

namespace
{
class AssembledFormats : public ::testing::Environment
{
public:
    void SetUp() override { AssembleReaderSessionFormats(); }
};

const ::testing::Environment* const kAssembled = ::testing::AddGlobalTestEnvironment(new AssembledFormats);
} // namespace
