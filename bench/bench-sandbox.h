#pragma once
// Everything a benchmark run writes, the library's work folders and the program folder's options
// file and units profile too, goes below one temporary folder that is removed at the end.
#include <cstdlib>
#include <filesystem>

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "tests/support/temp-dir.h"

class CBenchSandbox
{
public:
    CBenchSandbox()
    {
        const std::filesystem::path tmp = base_.path() / "tmp";
        std::filesystem::create_directories(tmp);
        setenv("TMPDIR", (tmp.string() + "/").c_str(), 1);
        CExePathName::GetInstance().SetBaseFolderW(base_.wstr());
        CExePathName::GetInstance().SetBaseFolderA(base_.str());
    }

private:
    testsupport::TempDir base_;
};
