/*
 * Checks entities built over form definitions: the properties they start with, lookups by full Id
 * or family base, presence, validity, prefixes and comparison, and how copies and moves bind to
 * another form. The fixture parses its forms from XML for each test, and entities refer to those
 * forms by pointer, so a form has to outlive the entities still used with it. The PropertyValues
 * tests use bare items and properties to check that equal values are held once and go with their
 * last holder. They compare Property::SharedValueCount() with a count taken at the start, since
 * values made elsewhere may already exist.
 */
#include "framework/entity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/xml.h"
#include "tests/framework/formtexts.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

// Every child of the text is read into the same FormDef, so a text passed here should hold a
// single form. The FormDef is returned by value and does not depend on the stream.
FormDef ReadForm(std::string text)
{
    text = Quoted(std::move(text));
    xmlistream doc(text);
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

// Holds two forms: one with ten items that cover a key, a visual key, two families of variants,
// prefixes and an obligatory number, and one whose single item is no key. Tests build their
// entities on pointers to these members, which live as long as the test body runs.
class EntityTest : public ::testing::Test {
protected:
    EntityTest()
        : form(ReadForm("<FormDef Id='Msg'>"
                        "<FormGroup>"
                        " <FormItem Id='Key' Key='1' Default='k0'/>"
                        " <FormItem Id='Kind' VisualKey='1' Type='Selection' Translate='Access'>"
                        "  <FormSelection Value='R'/><FormSelection Value='W' Name='Write'/></FormItem>"
                        " <FormItem Id='MessageBody|SMS' Dynamic='1' Default='sms-default'/>"
                        " <FormItem Id='MessageBody|Mail' Dynamic='1' Default='mail-default'/>"
                        "</FormGroup>"
                        "<FormGroup>"
                        " <FormItem Id='Value|Number' Dynamic='1' Default='1'/>"
                        " <FormItem Id='ValueType' Default='t'/>"
                        " <FormItem Id='Contact' Prefix='AddressBook/'/>"
                        " <FormItem Id='Optional' Dynamic='1' Prefix='P/'/>"
                        " <FormItem Id='Count' Type='Number' Obligatory='1' Default='5'/>"
                        " <FormItem Id='Note'/>"
                        "</FormGroup>"
                        "</FormDef>")),
          keyless(ReadForm("<FormDef Id='Plain'><FormGroup><FormItem Id='A'/></FormGroup></FormDef>"))
    {
        // The display name test relies on these texts and on German: selection value R has no Name
        // of its own and shows as "Lesen", while W brings the Name "Write".
        LoadFormTestTexts();
        MLString::SetLanguage("de");
    }

    // An end iterator must not be dereferenced, so a miss is turned into the marker "<end>". That
    // lets a table of expected Ids describe hits and misses alike as plain text.
    static std::string IdAt(const Entity& e, Entity::const_iterator it)
    {
        return it == e.end() ? "<end>" : it->GetId();
    }

    FormDef form;
    FormDef keyless;
};

// Each item of the form yields a property, in use or not. The key given to the constructor takes
// the place of the Key item's Default, so "K1" is read here and not "k0".
TEST_F(EntityTest, BuiltFromTheFormWithDefaultsAndKey)
{
    const Entity e("K1", &form);
    // Four items of the first group and six of the second. The absent Dynamic ones are counted
    // too, so the count says nothing about presence.
    ASSERT_EQ(e.GetPropertyCount(), 10u);
    EXPECT_EQ(e.GetKeyProperty().GetValue(), "K1");
    EXPECT_EQ(e.GetProperty("Count").GetValue(), "5");
    EXPECT_FALSE(e.IsPresent("MessageBody|SMS"));
    EXPECT_EQ(e.GetProperty("MessageBody|SMS").GetValue(), "");  // absent reads empty
    // Note has no value either, but it is not Dynamic and so counts as present. Presence and an
    // empty text are separate things.
    EXPECT_TRUE(e.IsPresent("Note"));
    EXPECT_FALSE(e.IsPresent("Nope"));
    EXPECT_TRUE(e.HasKeyItem());
    EXPECT_EQ(e.GetKeyItem(), form.FindItem("Key"));
    EXPECT_TRUE(e.IsOfForm(&form));
    EXPECT_FALSE(e.IsOfForm(&keyless));
    EXPECT_FALSE(e.IsOfForm(nullptr));

    // Without a Key item the key lookup still returns a property that can be read: it has no form
    // item and an empty value. Callers tell the two cases apart with HasKeyItem().
    const Entity plain(&keyless);
    EXPECT_FALSE(plain.HasKeyItem());
    EXPECT_EQ(plain.GetKeyProperty().GetFormItem(), nullptr);
    EXPECT_EQ(plain.GetKeyProperty().GetValue(), "");

    // An entity without a form has no properties. A write reports that nothing changed, and the
    // display name is empty.
    Entity none;
    EXPECT_EQ(none.GetPropertyCount(), 0u);
    EXPECT_FALSE(none.SetValue("Key", "x"));
    EXPECT_EQ(none.GetDisplayName(), "");
}

// Ids of the shape Base|Variant form a family. The two searches differ when a variant is asked for
// that the form does not have: FindProperty gives up, FindPresentProperty falls back to the member
// in use.
TEST_F(EntityTest, VariantSearches)
{
    Entity e(&form);
    // With Mail in use and SMS absent, the base "MessageBody" has to pass over SMS, which stands
    // first in the form, and find Mail.
    ASSERT_TRUE(e.SetPresent("MessageBody|Mail", true, false));
    // Each row runs through both searches. "MessageBody|Fax" shows the difference: no item has
    // that Id, so the plain search ends at "<end>", while the other one finds the present Mail.
    // The row for SMS shows that FindPresentProperty can also return an absent property when the
    // Id matches exactly.
    struct {
        const char* id;
        const char* plain;    // FindProperty
        const char* present;  // FindPresentProperty
    } const cases[] = {
        {"MessageBody", "MessageBody|Mail", "MessageBody|Mail"},
        {"MessageBody|SMS", "MessageBody|SMS", "MessageBody|SMS"},  // exact Id comes first
        {"MessageBody|Mail", "MessageBody|Mail", "MessageBody|Mail"},
        {"MessageBody|Fax", "<end>", "MessageBody|Mail"},
        {"Message", "<end>", "<end>"},
        {"MessageBodyX", "<end>", "<end>"},
        // "Value|Number" is present and comes first: a longer Id that merely
        // begins with its base is no member of the family.
        {"Value", "Value|Number", "Value|Number"},
        {"ValueType", "ValueType", "ValueType"},
        {"Val", "<end>", "<end>"},
    };
    // Has to come before the loop: the row for "Value" expects the base to find its variant, and a
    // base finds only members that are present.
    ASSERT_TRUE(e.SetPresent("Value|Number", true, false));
    const Entity& c = e;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(IdAt(c, c.FindProperty(row.id)), row.plain);
        EXPECT_EQ(IdAt(c, c.FindPresentProperty(row.id)), row.present);
    }
    EXPECT_EQ(c.GetProperty("ValueType").GetValue(), "t");

    // With the SMS variant absent and Mail absent, the base finds nothing.
    ASSERT_TRUE(e.SetPresent("MessageBody|Mail", false, false));
    EXPECT_EQ(IdAt(c, c.FindProperty("MessageBody")), "<end>");
    EXPECT_FALSE(c.IsPresent("MessageBody"));
}

// The return values of SetPresent and SetValue say whether anything changed, not whether the
// entity now is in the state asked for. Unknown Ids also give false.
TEST_F(EntityTest, PresenceAndChangesOfValues)
{
    Entity e(&form);
    // Asking absent on an absent property, or present on a fixed one.
    EXPECT_FALSE(e.SetPresent("MessageBody|SMS", false, true));
    EXPECT_FALSE(e.SetPresent("Note", true, true));
    // Only Dynamic items can be absent. Note is not one of them, so the request is refused and the
    // property stays present.
    EXPECT_FALSE(e.SetPresent("Note", false, true));
    EXPECT_TRUE(e.IsPresent("Note"));
    EXPECT_FALSE(e.SetPresent("Nope", true, true));

    // The same text on an absent property is a change and makes it present.
    EXPECT_TRUE(e.SetValue("MessageBody|SMS", "sms-default"));
    EXPECT_TRUE(e.IsPresent("MessageBody|SMS"));
    // Now the property is present and holds this very text, so the second call changes nothing.
    EXPECT_FALSE(e.SetValue("MessageBody|SMS", "sms-default"));

    // loadDefault brings back the item's Default.
    EXPECT_TRUE(e.SetValue("MessageBody|SMS", "typed"));
    // Going absent keeps the text, and the flag has no effect on it in this direction: "typed" is
    // back once the property is made present without loading the default.
    EXPECT_TRUE(e.SetPresent("MessageBody|SMS", false, true));
    EXPECT_TRUE(e.SetPresent("MessageBody|SMS", true, false));
    EXPECT_EQ(e.GetProperty("MessageBody|SMS").GetValue(), "typed");
    EXPECT_TRUE(e.SetPresent("MessageBody|SMS", false, true));
    // Here the flag counts, since the property becomes present: "typed" gives way to the item's
    // Default.
    EXPECT_TRUE(e.SetPresent("MessageBody|SMS", true, true));
    EXPECT_EQ(e.GetProperty("MessageBody|SMS").GetValue(), "sms-default");

    // An unchanged value leaves the format override alone; a change replaces it.
    EXPECT_TRUE(e.SetValue("Count", "7", "0-9"));
    // The text is still "7", so the call stops before the missing third argument could clear the
    // override "0-9". With "8" the text differs and the override becomes empty.
    EXPECT_FALSE(e.SetValue("Count", "7"));
    EXPECT_EQ(e.GetProperty("Count").GetFormatOverride(), "0-9");
    EXPECT_TRUE(e.SetValue("Count", "8"));
    EXPECT_EQ(e.GetProperty("Count").GetFormatOverride(), "");
    EXPECT_FALSE(e.SetValue("Nope", "1"));

    // The number is stored as decimal text, sign included, so it reads back both as a string and
    // as an integer.
    EXPECT_TRUE(e.SetIntValue("Count", -42));
    EXPECT_EQ(e.GetProperty("Count").GetValue(), "-42");
    EXPECT_EQ(e.GetProperty("Count").GetInt64(), -42);
}

// The argument of Property::IsValid says whether an empty value is rejected. An obligatory item
// rejects it in either mode, and one invalid property makes the whole entity invalid.
TEST_F(EntityTest, ValidityOfPropertiesAndEntity)
{
    Entity e(&form);
    EXPECT_TRUE(e.IsValid());
    // These references are taken once and read again after each change, so they must keep showing
    // the entity's current values.
    const Property& count = e.GetProperty("Count");
    const Property& note = e.GetProperty("Note");
    const Property& sms = e.GetProperty("MessageBody|SMS");
    EXPECT_TRUE(sms.IsValid(true));  // absent Dynamic: always valid
    EXPECT_TRUE(note.IsValid(false));
    EXPECT_FALSE(note.IsValid(true));  // empty fails when strict

    e.SetValue("Count", "");
    EXPECT_FALSE(count.IsValid(false));  // empty although obligatory
    EXPECT_FALSE(e.IsValid());
    // Count is of Type Number, so a text that is no number fails even though it is not empty.
    e.SetValue("Count", "x");
    EXPECT_FALSE(count.IsValid(false));
    e.SetValue("Count", "5");
    EXPECT_TRUE(count.IsValid(false));
    EXPECT_TRUE(e.IsValid());

    // A range of the record replaces the Format.
    Property& writable = e.GetProperty("Count");
    // Like the other setters this returns true only for a change, so the same range given again
    // yields false. Count holds 5, which lies above the upper end 3 and turns property and entity
    // invalid.
    EXPECT_TRUE(writable.SetRange("0", "3"));
    EXPECT_FALSE(writable.SetRange("0", "3"));
    EXPECT_FALSE(count.IsValid(false));
    EXPECT_FALSE(e.IsValid());

    // Selection: the empty value counts as empty only when rejected.
    e.SetValue("Count", "1");
    e.SetValue("Kind", "");
    EXPECT_TRUE(e.GetProperty("Kind").IsValid(false));
    EXPECT_FALSE(e.GetProperty("Kind").IsValid(true));
    // "Q" is neither of the two selection values R and W, so it fails even in the mode that lets
    // an empty value pass.
    e.SetValue("Kind", "Q");
    EXPECT_FALSE(e.GetProperty("Kind").IsValid(false));
    e.SetValue("Kind", "R");
    EXPECT_TRUE(e.GetProperty("Kind").IsValid(true));
}

// A failed lookup by reference has to return some property. Whatever is written to it must not
// show up in a later failed lookup, on the same entity or on another one.
TEST_F(EntityTest, WritingThroughAFailedLookupChangesNoSharedValue)
{
    Entity e(&form);
    Entity plain(&keyless);
    // Carries both a form item and a text, so assigning it could leave either of them behind. The
    // loop below looks for both.
    const Property real(form.FindItem("Note"), "leak");

    e.GetProperty("Nope").SetValue("x");
    e.GetProperty("Nope").Assign(real);
    plain.GetKeyProperty().Assign(real);
    plain.GetKeyProperty() = real;

    // Covers the const and the non-const form of both lookups, after the writes above. The
    // pointers are gathered first and read later, so one failed lookup must not spoil the result
    // of another.
    const Property* lookups[] = {&std::as_const(e).GetProperty("Other"), &std::as_const(plain).GetKeyProperty(),
                                 &e.GetProperty("Again"), &plain.GetKeyProperty()};
    for (const Property* p : lookups) {
        EXPECT_EQ(p->GetFormItem(), nullptr);
        EXPECT_EQ(p->GetValue(), "");
        EXPECT_FALSE(p->IsPresent());
    }
    // A fresh entity shows that nothing stayed behind outside the entities written to.
    EXPECT_EQ(Entity(&keyless).GetKeyProperty().GetValue(), "");
}

// AddPrefixes puts an item's Prefix in front of its value, and StripPrefixes takes it off. Adding
// must leave alone a value that already has its prefix, and neither call may make an absent
// property present.
TEST_F(EntityTest, PrefixesRoundTrip)
{
    Entity e(&form);
    e.SetValue("Contact", "Bob");
    // Taken before any prefix is added, as the state that stripping has to restore in full, key
    // included.
    const Entity before(e);
    e.AddPrefixes();
    EXPECT_EQ(e.GetProperty("Contact").GetValue(), "AddressBook/Bob");
    EXPECT_FALSE(e.IsPresent("Optional"));  // an absent value stays absent
    e.AddPrefixes();
    EXPECT_EQ(e.GetProperty("Contact").GetValue(), "AddressBook/Bob");  // not twice
    e.StripPrefixes();
    EXPECT_TRUE(e.HasSameValues(before, true));
    EXPECT_FALSE(e.IsPresent("Optional"));

    // Setting a value also makes the Dynamic property present, so from here on both calls act on
    // Optional: "P/x" becomes "x" and then "P/x" again.
    e.SetValue("Optional", "P/x");
    e.StripPrefixes();
    EXPECT_EQ(e.GetProperty("Optional").GetValue(), "x");
    e.AddPrefixes();
    EXPECT_EQ(e.GetProperty("Optional").GetValue(), "P/x");
}

// The display name comes from the property marked VisualKey, which is Kind, and not from the key
// "K1". For a selection it is the shown name of the value and not the stored text.
TEST_F(EntityTest, DisplayNameAndComparison)
{
    Entity e("K1", &form);
    EXPECT_EQ(e.GetDisplayName(), "");  // the VisualKey property is empty
    e.SetValue("Kind", "R");
    EXPECT_EQ(e.GetDisplayName(), "Lesen");
    e.SetValue("Kind", "W");
    EXPECT_EQ(e.GetDisplayName(), "Write");
    // "Z" is not among the selection values, so there is no name for it and the text itself is
    // shown.
    e.SetVisualKey("Z");
    EXPECT_EQ(e.GetDisplayName(), "Z");

    Entity plain(&keyless);
    EXPECT_EQ(plain.GetDisplayName(), "");

    // Copies compare equal, also with variants of one family in use.
    e.SetValue("MessageBody|Mail", "text");
    e.SetHidden(2);
    Entity copy(e);
    EXPECT_EQ(copy.GetHidden(), 2);
    EXPECT_TRUE(copy.HasSameValues(e, true));
    Entity other(&form);
    other = e;
    // SMS is now present with an empty text here and absent in e. Both read as empty, so the
    // entities count as equal, whichever side does the comparing.
    other.SetValue("MessageBody|SMS", "");
    EXPECT_TRUE(other.HasSameValues(e, true));
    EXPECT_TRUE(e.HasSameValues(other, true));

    // The key is compared only when asked.
    copy.SetValue("Key", "K2");
    EXPECT_TRUE(copy.HasSameValues(e, false));
    EXPECT_FALSE(copy.HasSameValues(e, true));
    copy.SetValue("Note", "changed");
    EXPECT_FALSE(copy.HasSameValues(e, false));
    // An entity without properties has nothing that could differ, so it matches even the filled e.
    EXPECT_TRUE(Entity().HasSameValues(e, true));
}

// The constructor that takes a form attaches the copied values to that form's items. Nothing in
// the result may point into the form the original was built on.
TEST_F(EntityTest, CopyBoundToACopiedFormOutlivesTheSource)
{
    // The form is on the heap so that it can be destroyed in the middle of the test, while the
    // bound copy is still in use.
    auto source = std::make_unique<FormDef>(form);
    Entity original("K1", source.get());
    original.SetValue("MessageBody|Mail", "text");
    original.SetValue("Count", "3", "0-5");
    original.SetHidden(1);

    const FormDef copyOfForm(*source);
    const Entity bound(original, &copyOfForm);
    source.reset();  // the original entity's items now dangle; the bound copy's do not

    EXPECT_EQ(bound.GetFormDef(), &copyOfForm);
    EXPECT_EQ(bound.GetHidden(), 1);
    EXPECT_EQ(bound.GetKeyProperty().GetValue(), "K1");
    EXPECT_EQ(bound.GetKeyProperty().GetFormItem(), copyOfForm.GetKeyItem());
    // The base finds Mail only if its presence was copied along with its text.
    EXPECT_EQ(bound.GetProperty("MessageBody").GetId(), "MessageBody|Mail");
    EXPECT_EQ(bound.GetProperty("Count").GetFormatOverride(), "0-5");
    // Compares addresses, not contents: each property must refer to the item in the copied form
    // that has the same Id.
    for (const Property& p : bound)
        EXPECT_EQ(p.GetFormItem(), copyOfForm.FindItem(p.GetId()));
}

// With the flag set, the move hands the properties over as they are and attaches them to the
// target's items; without it, the values are copied. Either way the result must equal what the
// copying constructor gives, so each case builds both and compares them.
TEST_F(EntityTest, MovedIntoAnotherFormItReadsAsTheCopyWould)
{
    // Target forms, and whether they are alike the fixture's form: only then
    // are the values taken over; otherwise the move copies as the copy does.
    struct Case {
        const char* name;
        std::string form;
        bool alike;
    };
    const std::string tail = " <FormItem Id='Optional' Dynamic='1' Prefix='P/'/>"
                             " <FormItem Id='Count' Type='Number' Obligatory='1' Default='5'/>"
                             " <FormItem Id='Note'/>";
    // Kind has no selection and no VisualKey here, unlike in the fixture's form, yet the first
    // case still counts as alike. What decides there is the run of Ids in form order, not the
    // other attributes or where the groups are cut.
    const std::string head = " <FormItem Id='Key' Key='1' Default='k0'/>"
                             " <FormItem Id='Kind'/>"
                             " <FormItem Id='MessageBody|SMS' Dynamic='1' Default='sms-default'/>"
                             " <FormItem Id='MessageBody|Mail' Dynamic='1' Default='mail-default'/>"
                             " <FormItem Id='Value|Number' Dynamic='1' Default='1'/>"
                             " <FormItem Id='ValueType' Default='t'/>"
                             " <FormItem Id='Contact' Prefix='AddressBook/'/>";
    const Case cases[] = {
        {"groups cut elsewhere",
         "<FormDef Id='Msg'><FormGroup>" + head + "</FormGroup><FormGroup>" + tail + "</FormGroup></FormDef>", true},
        {"one item less", "<FormDef Id='Msg'><FormGroup>" + head + "</FormGroup></FormDef>", false},
        {"one item more",
         "<FormDef Id='Msg'><FormGroup>" + head + tail + " <FormItem Id='Extra' Default='x'/>"
             + "</FormGroup></FormDef>",
         false},
        {"another order", "<FormDef Id='Msg'><FormGroup>" + tail + head + "</FormGroup></FormDef>", false},
    };
    auto expectSame = [](const Entity& moved, const Entity& copied, const FormDef& target) {
        EXPECT_EQ(moved.GetFormDef(), &target);
        EXPECT_EQ(moved.GetHidden(), copied.GetHidden());
        // Stops the comparison here if the counts differ. The loop tests only m against its end,
        // so a shorter copy would otherwise be read past its last property.
        ASSERT_EQ(moved.GetPropertyCount(), copied.GetPropertyCount());
        for (auto m = moved.begin(), c = copied.begin(); m != moved.end(); ++m, ++c) {
            EXPECT_EQ(m->GetFormItem(), c->GetFormItem()) << c->GetId();
            // GetValue reads empty for an absent property, which would hide a difference in the
            // text it still holds. So the raw text and the presence are compared separately.
            EXPECT_EQ(m->GetRawValue(), c->GetRawValue()) << c->GetId();
            EXPECT_EQ(m->IsPresent(), c->IsPresent()) << c->GetId();
            EXPECT_EQ(m->GetFormatOverride(), c->GetFormatOverride()) << c->GetId();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormDef target = ReadForm(c.form);
        EXPECT_EQ(Entity::ItemsAlike(&form, &target), c.alike);
        // Being alike must not depend on which form is named first: one item less and one item
        // more are both refused from either side.
        EXPECT_EQ(Entity::ItemsAlike(&target, &form), c.alike);

        auto source = std::make_unique<FormDef>(form);
        Entity original("K1", source.get());
        original.SetValue("MessageBody|Mail", "text");
        original.SetValue("Count", "3", "0-5");
        original.SetValue("Note", "a note long enough to live on the heap of its own");
        original.SetHidden(2);
        // Must be made before the move, which may leave the original without properties.
        const Entity copied(original, &target);
        Entity moved(std::move(original), &target, Entity::ItemsAlike(source.get(), &target));
        source.reset();  // the moved entity must hold nothing of the source's items
        expectSame(moved, copied, target);
        // Tells which way the move went. Handing over leaves the original with nothing, while
        // copying leaves all ten properties in place.
        EXPECT_EQ(original.GetPropertyCount(), c.alike ? 0u : 10u);
    }

    // A form with an Id twice is never alike (the copy gives both the first
    // one's value); neither is a missing form.  An entity without its
    // properties moves as the copy of it does, whatever the caller says.
    const FormDef twice = ReadForm("<FormDef Id='T'><FormGroup><FormItem Id='A'/><FormItem Id='A'/>"
                                   "</FormGroup></FormDef>");
    EXPECT_FALSE(Entity::ItemsAlike(&twice, &twice));
    EXPECT_FALSE(Entity::ItemsAlike(&form, nullptr));
    EXPECT_TRUE(Entity::ItemsAlike(&form, &form));
    Entity emptied("K2", &form);
    const Entity taken(std::move(emptied), &form, true);
    EXPECT_EQ(taken.GetKeyProperty().GetValue(), "K2");
    // The first move has already emptied this entity, so there is nothing to hand over even though
    // the flag is true. The result is filled from the form, and its key is the Default "k0" and no
    // longer "K2".
    Entity again(std::move(emptied), &form, true);
    expectSame(again, Entity(emptied, &form), form);
    EXPECT_EQ(again.GetKeyProperty().GetValue(), "k0");
}

// Properties with equal contents share one stored value. Copying an entity therefore adds no
// values, and an edit must give the edited copy a value of its own instead of changing the shared
// one.
TEST_F(EntityTest, CopiesShareTheirValuesAndAnEditReachesOnlyItsOwnCopy)
{
    // Texts of one or two characters stay once made: these are made first.
    for (const char* lasting : {"k0", "1", "t", "5", "17", "99"})
        Property(form.FindItem("Note"), lasting);
    // Taken after the short texts above exist. They stay for good, so counting them later would
    // keep the final comparison from coming out even.
    const size_t before = Property::SharedValueCount();
    // Declared outside the block so that the copies outlive the original. They are bound to the
    // fixture's form, not to the copied form that ends with the block.
    std::vector<Entity> copies;
    {
        Entity original("key of the shared record", &form);
        original.SetValue("Note", "a note long enough to live on the heap of its own");
        original.SetValue("Count", "17", "0-98");
        const size_t made = Property::SharedValueCount();

        // Copies, also bound to a copied form as a copied book binds them,
        // hold the same values and make none.
        const FormDef copyOfForm(form);
        // Forty copies, one more made by the binding constructor, and one bound to another form:
        // the number of values must not move for any of them.
        copies.assign(40, original);
        copies.emplace_back(original, &form);
        const Entity bound(original, &copyOfForm);
        EXPECT_EQ(Property::SharedValueCount(), made);

        // An edit of one copy, of its value or its override, leaves the
        // others and the original as they were.
        copies[1].SetValue("Note", "edited");
        copies[2].GetProperty("Count").SetFormatOverride("");
        // The same text again is no change, so this copy keeps the override "0-98", as checked
        // below.
        copies[3].SetValue("Count", "17");
        copies[4].GetProperty("Note").Append(" and more");
        // One holder of each kind: the original, the copy bound to another form, a plain copy not
        // edited so far, and the one appended by the binding constructor.
        for (const Entity* e : std::vector<const Entity*>{&original, &bound, &copies[0], &copies.back()}) {
            EXPECT_EQ(e->GetProperty("Note").GetValue(), "a note long enough to live on the heap of its own");
            EXPECT_EQ(e->GetProperty("Count").GetFormatOverride(), "0-98");
            EXPECT_TRUE(e->HasSameValues(original, true));
        }
        EXPECT_EQ(copies[1].GetProperty("Note").GetValue(), "edited");
        EXPECT_EQ(copies[2].GetProperty("Count").GetValue(), "17");
        EXPECT_EQ(copies[2].GetProperty("Count").GetFormatOverride(), "");
        EXPECT_TRUE(copies[2].GetProperty("Count").IsValid());
        EXPECT_EQ(copies[3].GetProperty("Count").GetFormatOverride(), "0-98");
        EXPECT_EQ(copies[4].GetProperty("Note").GetValue(),
                  "a note long enough to live on the heap of its own and more");

        // The same text with and without an override are two values: the
        // range still holds where it was given.
        Entity other(&form);
        other.SetValue("Count", "99");
        // 99 lies above the upper end of "0-98", so this one is invalid. The same "99" without an
        // override stays valid in the other entity, which shows that text and override together
        // make up a value.
        copies[0].SetValue("Count", "99", "0-98");
        EXPECT_TRUE(other.GetProperty("Count").IsValid());
        EXPECT_FALSE(copies[0].GetProperty("Count").IsValid());
        EXPECT_EQ(other.GetProperty("Count").GetFormatOverride(), "");
    }
    // The values go with their last holder.
    EXPECT_EQ(copies[5].GetKeyProperty().GetValue(), "key of the shared record");
    // The original is gone, but its long key is still held by the copies, so the count cannot have
    // fallen back yet.
    EXPECT_GT(Property::SharedValueCount(), before);
    copies.clear();
    EXPECT_EQ(Property::SharedValueCount(), before);
}

TEST(PropertyValues, ReadsOfOneValue)
{
    FormItem item;
    item.Id = "V";
    // Reading a number skips the leading blank and stops at the first character that does not
    // belong to it, so " -12x" gives -12. A text that does not start with a number, such as "abc",
    // gives 0.
    Property p(&item, " -12x");
    EXPECT_EQ(p.GetInt(), -12);
    EXPECT_TRUE(p.GetBool());
    // Positions count from zero and include the blank: the "2" is at 3, so Substr(3) is "2x". A
    // start beyond the end gives an empty text.
    EXPECT_EQ(p.Substr(3), "2x");
    EXPECT_EQ(p.Substr(99), "");
    EXPECT_EQ(p.Find("2x"), 3);
    EXPECT_EQ(p.Find("q"), -1);
    EXPECT_TRUE(p.Is(" -12x"));
    EXPECT_TRUE(p.ValueIsOneOf("None", " -12x"));
    EXPECT_FALSE(p.ValueIsOneOf("None", ""));
    EXPECT_STREQ(p.GetText(), " -12x");
    p.Append("y");
    EXPECT_EQ(p.GetValue(), " -12xy");
    EXPECT_FALSE(p.IsEmpty());
    EXPECT_TRUE(p.Equals(Property(&item, " -12xy")));
    EXPECT_TRUE(p.Differs(Property(&item, "0")));
    EXPECT_EQ(Property(&item, "0").GetBool(), false);
    EXPECT_EQ(Property(&item, "abc").GetInt(), 0);

    FormItem dynamic = item;
    dynamic.Dynamic = true;
    dynamic.Default = "d";
    Property absent(&dynamic);
    EXPECT_FALSE(absent.IsPresent());
    EXPECT_TRUE(absent.IsEmpty());
    // The item has the Default "d", but an absent property must not let it be seen: it reads as
    // empty and nothing is found in it.
    EXPECT_EQ(absent.Find("d"), -1);
    EXPECT_EQ(absent.GetDisplayText(), "");
    EXPECT_FALSE(absent.SetPresent(false));
    EXPECT_TRUE(absent.SetPresent(true));
    EXPECT_EQ(absent.GetValue(), "d");
    Property fixed(&item);
    EXPECT_FALSE(fixed.SetPresent(false));
    EXPECT_TRUE(fixed.IsPresent());
}

// Values are found by their text among all that exist, whatever came and
// went before: none is made twice, none read by the wrong property.
TEST(PropertyValues, AmongManyValuesThatComeAndGoEachIsFoundOnce)
{
    FormItem item;
    item.Id = "V";
    // Gives each index a text of its own, so 6000 properties need 6000 values. The texts are
    // longer than two characters, and so are not among those that stay once made.
    auto text = [](int i) { return "value number " + std::to_string(i); };
    const size_t before = Property::SharedValueCount();
    std::vector<Property> held;
    for (int i = 0; i < 6000; ++i)
        held.emplace_back(&item, text(i));
    ASSERT_EQ(Property::SharedValueCount(), before + 6000);

    struct Step {
        int keep;  // the values whose number this divides stay
        size_t left;
    };
    // Gaps all over the table first, then so few left that it shrinks.
    for (const Step& step : {Step{3, 2000}, Step{60, 100}}) {
        // Dropped properties are overwritten in place and not erased, so that index i still
        // belongs to text(i) in the checks below.
        for (int i = 0; i < int(held.size()); ++i)
            if (i % step.keep != 0)
                held[i] = Property();
        EXPECT_EQ(Property::SharedValueCount(), before + step.left) << step.keep;
        size_t found = 0;
        for (int i = 0; i < int(held.size()); ++i) {
            // A default-made property is not present, which marks the places that were dropped.
            if (!held[i].IsPresent())
                continue;
            ++found;
            EXPECT_EQ(held[i].GetValue(), text(i));
            // The same text again takes the value that is there.
            const Property again(&item, text(i));
            EXPECT_EQ(Property::SharedValueCount(), before + step.left) << text(i);
        }
        EXPECT_EQ(found, step.left);
    }
    held.clear();
    EXPECT_EQ(Property::SharedValueCount(), before);
}

// Records copied, edited and dropped on several threads at once, as the
// modules do with published books: every value goes exactly once.
TEST(PropertyValues, CopiesOnSeveralThreadsLetEachValueGoOnce)
{
    TestWatchdog watchdog("copies on four threads");
    FormItem item;
    item.Id = "V";
    const std::vector<std::string> texts
        = {"shared by every thread", "another text every thread writes", "a third one", ""};
    const size_t before = Property::SharedValueCount();
    // Holds the first two texts throughout, so those values are shared by all threads and must
    // survive each round. Other values may come and go many times.
    const std::vector<Property> original = {Property(&item, texts[0]), Property(&item, texts[1])};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                std::vector<Property> copy = original;
                // The target alternates between the first two places, and the text is shifted by
                // the thread number so that threads write different texts in the same round. In
                // round 1, for example, thread 2 writes texts[3], the empty one, to place 1.
                copy[round % 2].SetValue(texts[(round + t) % texts.size()]);
                copy.push_back(copy[0]);
                // After this all three places hold the same value. What place 1 held before is
                // released here, and the rest goes when the vector ends with the round.
                copy[1] = copy[2];
            }
        });
    }
    // The threads use the locals of this test by reference, so all of them must have ended before
    // the counts are read and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(original[0].GetValue(), texts[0]);
    EXPECT_EQ(original[1].GetValue(), texts[1]);
    // Only the two values of the original may remain. A larger count would mean a value that was
    // never released, a smaller one a value released too often.
    EXPECT_EQ(Property::SharedValueCount(), before + 2);
}

}  // namespace
