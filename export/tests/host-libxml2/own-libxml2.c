/* The host's own libxml2: a library named libxml2.so.2 whose entry points fail, each call noted
 * in the file that OWN_LIBXML2_CALLS names, and which has no XPath at all. A library that took
 * its XML functions from the host would read no document, or fail to load (RTLD_NOW) for want of
 * xmlXPathEvalExpression. */
#include <stdio.h>
#include <stdlib.h>

static void* Called(const char* name)
{
    const char* path = getenv("OWN_LIBXML2_CALLS");
    FILE* calls = path != NULL ? fopen(path, "a") : NULL;
    if (calls != NULL)
    {
        fprintf(calls, "%s\n", name);
        fclose(calls);
    }
    return NULL;
}

#define FAILS(name)                                                                                                    \
    void* name(void) { return Called(#name); }
FAILS(xmlReadMemory)
FAILS(xmlCtxtReadMemory)
FAILS(xmlReadFile)
FAILS(xmlParseMemory)
FAILS(xmlNewDoc)
FAILS(xmlNewParserCtxt)
FAILS(xmlDocGetRootElement)
FAILS(xmlSaveFormatFileEnc)
FAILS(xmlDocDumpFormatMemoryEnc)
FAILS(xmlDocDumpMemory)
FAILS(xmlFreeDoc)
FAILS(xmlCheckVersion)
FAILS(xmlKeepBlanksDefault)
FAILS(xmlInitParser)
FAILS(xmlCleanupParser)
