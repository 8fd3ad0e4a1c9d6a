// The loading of a project file.  Any byte string either loads or raises
// xmlexception, leaving the document as it was; what loads is saved, the
// saved text loads again and saves to the very same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/xml.h"
#include "framework/zuxmlproject.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s\n--- text ---\n%s\n", what, text.c_str());
    std::abort();
}

const char kEmptyProject[] = "<ZUVO><NALO><Settings/></NALO></ZUVO>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    ZuXMLProject project;
    project.LoadText(kEmptyProject);
    const std::string before = project.GetFileText();
    try {
        project.LoadText(input);
    } catch (const xmlexception&) {
        if (project.GetFileText() != before)
            Fail("a failed load changed the project", input);
        return 0;
    }
    const std::string saved = project.GetFileText();
    ZuXMLProject again;
    try {
        again.LoadText(saved);
    } catch (const xmlexception& e) {
        Fail(e.what(), saved);
    }
    if (again.GetFileText() != saved)
        Fail("the saved project reloads to another text", saved);
    const ZuXMLProject copy(again);
    if (copy.GetFileText() != saved)
        Fail("a copy of the project saves another text", saved);
    return 0;
}
