// The message module's own definition and texts as the program ships them,
// for the tests of the macros and the message rules.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/formdef.h"
#include "framework/settingsfile.h"
#include "platform/files.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace messagetest {

inline std::string SourceText(const std::string& relative)
{
    std::string text;
    EXPECT_TRUE(platform::ReadFileBytes(platform::FromNativePath(NALO_SOURCE_DIR) + "/" + relative, text)) << relative;
    return text;
}

// The text of the bundle's "ModuleDef" of the message module.
inline std::string MessageModuleDefText()
{
    const std::string bundle = SourceText("resources/builtin/bundle.xml");
    const size_t start = bundle.find("<ModuleDef ModuleId=\"6\"");
    EXPECT_NE(start, std::string::npos);
    const size_t end = bundle.find("</ModuleDef>", start);
    EXPECT_NE(end, std::string::npos);
    return bundle.substr(start, end + 12 - start);
}

// The language table of the program, in the given language.
inline void LoadLanguages(const char* language)
{
    const std::string ini = SourceText("resources/programdir/nalo.ini");
    ASSERT_EQ(MLStringTable::LoadGlobal(SettingsFile(ini).Substitute(SourceText("resources/builtin/languages.xml"))),
              0);
    ASSERT_TRUE(MLString::SetLanguage(language));
}

// The form "Message" of the bundle.
inline FormDef MessageForm()
{
    xmlistream doc(MessageModuleDefText());
    doc >> XmlHead("ModuleDef") >> XmlHead("Forms");
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

}  // namespace messagetest
