// Any byte string either parses or raises xmlexception; what parses is
// written, read again and must give an equal tree, and writing that tree
// again must give the same text, as must writing it in pieces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/xml.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s\n--- written text ---\n%s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    xmlistream doc;
    try {
        doc.Parse(input);
    } catch (const xmlexception& e) {
        (void)e.what();
        return 0;
    }

    // The line-wise reader must not crash either.
    try {
        std::istringstream in(input);
        xmlistream lines(in);
    } catch (const xmlexception&) {
    }

    if (doc.GetRoot()->Children().empty())
        return 0;
    const std::string written = doc.ToString();
    xmlistream back;
    try {
        back.Parse(written);
    } catch (const xmlexception& e) {
        Fail(e.what(), written);
    }
    if (!doc.IsEqual(back))
        Fail("the written document reads back differently", written);
    if (back.ToString() != written)
        Fail("writing the re-read document gives another text", written);

    // Written in pieces, the text is the same.
    struct Joined : xmlsink {
        void Put(std::string_view piece) override { text.append(piece); }
        std::string text;
    };
    Joined joined;
    xmlostream pieces("\n", " ");
    pieces.SetSink(&joined, 1 + size % 61);
    pieces.WriteDeclaration();
    doc.WriteDocument(pieces);
    pieces.Flush();
    if (joined.text != written)
        Fail("the text written in pieces differs", joined.text);

    // Copies and path reads over whatever was parsed.
    xmlistream copy(doc);
    if (!copy.IsEqual(doc))
        Fail("a copy differs", written);
    for (const auto& [name, child] : doc.GetRoot()->ChildrenByName()) {
        (void)doc.GetValue("/" + name);
        (void)child;
    }
    return 0;
}
