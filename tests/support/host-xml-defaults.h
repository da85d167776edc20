#pragma once
// libxml2's process-wide parser defaults switched the way a host might have them for its own
// parsing (entities substituted, external DTDs loaded, blanks kept as asked), for as long as the
// object lives; the test's own parsing then shows that it does not depend on them.
#include <libxml/globals.h>
#include <libxml/parser.h>

namespace testsupport
{
class HostXmlDefaults
{
public:
    explicit HostXmlDefaults(int keepBlanks)
        : blanks_(xmlKeepBlanksDefault(keepBlanks)), entities_(xmlSubstituteEntitiesDefault(1)),
          load_(xmlLoadExtDtdDefaultValue)
    {
        xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
    }
    ~HostXmlDefaults()
    {
        xmlLoadExtDtdDefaultValue = load_;
        xmlSubstituteEntitiesDefault(entities_);
        xmlKeepBlanksDefault(blanks_);
    }
    HostXmlDefaults(const HostXmlDefaults&) = delete;
    HostXmlDefaults& operator=(const HostXmlDefaults&) = delete;

private:
    int blanks_;
    int entities_;
    int load_;
};
} // namespace testsupport
