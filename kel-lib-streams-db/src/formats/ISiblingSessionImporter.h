#pragma once
// Reads the session texts of a session of another format that lies beside a session file (the
// PLM session of the same name beside a TLM session), so that the parser of one format takes them
// without linking the other format's target. The other format's reader provides it; the reader's
// factory hands it to the parsers it makes.
#include <string>

struct SSiblingSessionTexts
{
    std::string racer;
    std::string championship;
    std::string vehicle;
    std::string sessionType;
    std::string notes;
};

class ISiblingSessionImporter
{
public:
    virtual ~ISiblingSessionImporter() = default;
    // Parses the session at `path` with `workFolder` as its work folder and gives its current
    // session's texts; false when it cannot be read.
    virtual bool ReadSessionTexts(const std::wstring& path, const std::wstring& workFolder,
                                  SSiblingSessionTexts& texts) = 0;
};
