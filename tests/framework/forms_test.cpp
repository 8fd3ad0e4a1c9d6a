#include "framework/forms.h"

#include <gtest/gtest.h>

#include <string>

#include "core/xml.h"
#include "framework/book.h"

namespace {

Forms ReadForms()
{
    xmlistream doc("<Forms Name=\"Things\">"
                   "<FormDef Id=\"A\"/><FormDef Id=\"Hidden\" Invisible=\"1\"/><FormDef Id=\"B\"/>"
                   "<Other/><FormDef Id=\"C\"/>"
                   "</Forms>");
    doc >> XmlHead("Forms");
    Forms forms;
    forms.ReadXml(doc);
    return forms;
}

TEST(FormsTest, SelectionSkipsDisabledAndInvisibleForms)
{
    Forms forms = ReadForms();
    ASSERT_EQ(forms.GetEntries().size(), 4u);
    EXPECT_EQ(forms.GetEntries().front().form.Id, "A");
    EXPECT_EQ(forms.GetEntries().back().form.Id, "C");

    struct Case {
        std::string from;  // "" for no current form
        std::string which;
        int result;
        std::string current;
    } cases[] = {
        {"A", "{PREVIOUS}", 0, "C"},  // the first wraps to the last
        {"C", "{NEXT}", 1, ""},       // past the last: none
        {"A", "{NEXT}", 0, "B"},      // the invisible form is skipped
        {"A", "Hidden", 0, "B"},     {"", "{NEXT}", 1, ""}, {"A", "Unknown", 1, ""},
    };
    for (const Case& c : cases) {
        forms.Select(c.from.empty() ? "Unknown" : c.from);
        EXPECT_EQ(forms.Select(c.which), c.result) << c.from << " " << c.which;
        EXPECT_EQ(forms.GetCurrentFormId(), c.current) << c.from << " " << c.which;
    }
    // A disabled form moves on to the next enabled, visible one.
    forms.EnableForm("B", false);
    EXPECT_EQ(forms.Select("B"), 0);
    EXPECT_EQ(forms.GetCurrentFormId(), "C");
}

TEST(FormsTest, SelectedKeyNeedsABookWithEntitiesAndCountsSkipDisabledForms)
{
    Forms forms = ReadForms();
    Book book("AddressBook", "Contact_", 0);
    ASSERT_EQ(forms.BindBook("A", &book), 0);
    EXPECT_EQ(forms.BindBook("Nope", &book), 1);
    forms.Select("A");
    forms.SetSelectedKey("Contact_0", false);
    EXPECT_EQ(forms.GetSelectedKey(), "");  // the book is empty
    EXPECT_EQ(forms.AddNewEntity(), 1);     // the form has no key item

    // Without list windows only enabled forms add to the total.
    forms.EnableForm("C", false);
    for (FormEntry& e : forms.GetEntries())
        e.invalidCount = 2;
    InvalidCountMap counts;
    EXPECT_EQ(forms.GetInvalidCounts(counts), 6);
    EXPECT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts["C"], 2);
}

}  // namespace
