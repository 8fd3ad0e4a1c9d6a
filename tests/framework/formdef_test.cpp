/*
 * Checks how form and task definitions are read from small XML texts, and how they behave when
 * copied, extended or changed afterwards. ReadAll turns a text into a list of definitions, on
 * which the tests check fallback text keys, flags, order and lookups. A form definition points to
 * the key item inside its own groups, so copying, assigning, moving and adding groups must all
 * leave that pointer aimed at the form's own item. Task definitions also take entries from forms
 * through AddFormTasks and carry run-time state such as the validation state and whether an entry
 * is enabled.
 */
#include "framework/formdef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/taskdef.h"
#include "tests/framework/formtexts.h"
#include "tests/support/xmltext.h"

namespace {

// Reads every element named `name` below the root element of the text.
template <class Def>
std::vector<Def> ReadAll(const std::string& text, const char* root)
{
    xmlistream doc(Quoted(text));
    // Steps into the root element, so that the children walked below are the definitions
    // themselves. The matching foot is read after the loop.
    doc >> XmlHead(root);
    std::vector<Def> defs;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it) {
        // Passes over children that are no elements. Each element yields a definition whatever its
        // tag is, and one that ReadXml does not accept stays as constructed. A definition's index
        // is therefore its position among the elements.
        if (it->second->GetKind() != xmltag_def::KindElem)
            continue;
        defs.emplace_back();
        defs.back().ReadXml(doc, it);
    }
    doc >> XmlFoot();
    return defs;
}

// Mixes valid content with things the reader has to pass over: an unknown attribute, unknown
// elements in a form and in a group, and a root child named FormDefs instead of FormDef. Two items
// are marked Key, and Height and Header occur in two spellings because case matters for them.
const char* const kContactForm = "<Forms>"
                                 "<FormDef Id='Contact' TaskGroup='Forms' Image='contact.png' Unknown='x'>"
                                 " <FormGroup Id='Main' Height='Fixed' Header='None' Image='G*.png'>"
                                 "  <FormItem Id='Name' Key='1'/>"
                                 "  <FormItem Id='Phone'/>"
                                 "  <Other Id='Skipped'/>"
                                 " </FormGroup>"
                                 " <FormGroup Header='none' Height='fixed'/>"
                                 " <FormGroup Id='More'>"
                                 "  <FormItem Id='Key' Key='1'/>"
                                 "  <FormItem Id='MessageBody|SMS' Dynamic='1' Invisible='1'/>"
                                 " </FormGroup>"
                                 " <NotAGroup/>"
                                 "</FormDef>"
                                 "<FormDef/>"
                                 "<FormDefs Id='NotRead'/>"
                                 "</Forms>";

// Walks the form's own iterator, which runs through the items of all groups as one sequence.
std::vector<std::string> ItemIds(const FormDef& form)
{
    std::vector<std::string> ids;
    for (const FormItem& item : form)
        ids.push_back(item.Id);
    return ids;
}

TEST(FormDefinitions, GroupsItemsAndFallbackKeys)
{
    LoadFormTestTexts();
    const auto forms = ReadAll<FormDef>(kContactForm, "Forms");
    // The filled form, the empty FormDef and the FormDefs element, which counts although nothing
    // is read from it.
    ASSERT_EQ(forms.size(), 3u);
    const FormDef& form = forms[0];
    EXPECT_EQ(form.Id, "Contact");
    // Without a Name attribute the text key is put together from the element name, the Id and
    // "Name".
    EXPECT_EQ(form.Name.GetKey(), "FormDef.Contact.Name");
    EXPECT_EQ(form.Image, "contact.png");
    EXPECT_EQ(form.TaskGroup, "Forms");
    EXPECT_FALSE(form.Invisible);

    ASSERT_EQ(form.GetGroups().size(), 3u);
    const FormGroup& main = form.GetGroups().front();
    EXPECT_EQ(main.Name.GetKey(), "FormGroup.Main.Name");
    EXPECT_EQ(main.Help.GetKey(), "FormGroup.Main.Help");
    EXPECT_FALSE(main.FixedHeight);  // "Fixed" is not "fixed"
    EXPECT_TRUE(main.Header);        // "None" is not "none"
    EXPECT_EQ(main.Image, "G*.png");
    const FormGroup& bare = *std::next(form.GetGroups().begin());
    // A group without an Id gets no fallback key at all. A form without an Id does get one, with
    // the Id part left empty: "FormDef..Name".
    EXPECT_EQ(bare.Name.GetKey(), "");
    EXPECT_EQ(bare.Help.GetKey(), "");
    EXPECT_TRUE(bare.FixedHeight);
    EXPECT_FALSE(bare.Header);

    // Form order across groups; the empty group is passed over.
    EXPECT_EQ(ItemIds(form), (std::vector<std::string>{"Name", "Phone", "Key", "MessageBody|SMS"}));
    ASSERT_NE(form.GetKeyItem(), nullptr);
    EXPECT_EQ(form.GetKeyItem()->Id, "Key");  // the last one marked Key
    // The form looks only for the full Id. Finding a variant by its base is left to the entity.
    EXPECT_EQ(form.FindItem("MessageBody"), nullptr);
    ASSERT_NE(form.FindItem("MessageBody|SMS"), nullptr);
    EXPECT_TRUE(form.FindItem("MessageBody|SMS")->Invisible);
    EXPECT_EQ(form.FindItem("Skipped"), nullptr);

    EXPECT_EQ(forms[1].Name.GetKey(), "FormDef..Name");
    EXPECT_EQ(forms[1].GetKeyItem(), nullptr);
    EXPECT_TRUE(ItemIds(forms[1]).empty());
    EXPECT_EQ(forms[2].Id, "");  // FormDefs is not read
}

TEST(FormDefinitions, CopiesOutliveTheirSource)
{
    // Kept on the heap so that it can be destroyed before the copies are checked.
    auto source = std::make_unique<FormDef>(ReadAll<FormDef>(kContactForm, "Forms")[0]);
    FormDef copy(*source);
    FormDef assigned;
    assigned = *source;
    FormDef temporary(*source);
    FormDef moved(std::move(temporary));
    // A form that was moved from must not go on pointing to a key item that now belongs to another
    // form.
    EXPECT_EQ(temporary.GetKeyItem(), nullptr);
    source.reset();  // any pointer into the source now dangles

    for (const FormDef* form : {&copy, &assigned, &moved}) {
        ASSERT_NE(form->GetKeyItem(), nullptr);
        // Compares addresses: the key item has to be the one in this form's own groups. An equal
        // item elsewhere would not do.
        EXPECT_EQ(form->GetKeyItem(), form->FindItem("Key"));
        EXPECT_EQ(form->GetKeyItem()->Id, "Key");
        EXPECT_EQ(ItemIds(*form).size(), 4u);
    }

    // Self-assignment and assignment over a form with other content.
    FormDef& alias = assigned;
    // Assigning a form to itself must neither lose its groups nor leave the key pointer aimed at
    // items that are gone.
    assigned = alias;
    EXPECT_EQ(assigned.GetKeyItem(), assigned.FindItem("Key"));
    FormDef empty;
    // The old key item disappears with the old groups, so the pointer has to become null along
    // with them.
    copy = empty;
    EXPECT_EQ(copy.GetKeyItem(), nullptr);
}

TEST(FormDefinitions, AddedGroupsKeepTheKeyCurrent)
{
    FormDef form;
    FormGroup group;
    group.Items.emplace_back();
    group.Items.back().Id = "K";
    group.Items.back().Key = true;
    form.AddGroup(group);
    ASSERT_NE(form.GetKeyItem(), nullptr);
    // The key must be the item stored in the form. The local group has an equal item, but it is a
    // separate object.
    EXPECT_EQ(form.GetKeyItem(), &form.GetGroups().front().Items.front());
}

// The entry X has nothing but its TaskId and shows the defaults, while Y sets nearly everything.
// Lines='x' and Type='bold' are values the reader does not know, and the last group has no Id.
const char* const kTaskDef = "<Module>"
                             "<TaskDef>"
                             " <TaskGroup Id='Forms' Collapsed='1'>"
                             "  <TaskItem TaskId='X'/>"
                             "  <TaskItem TaskId='V' Type='Validate'/>"
                             " </TaskGroup>"
                             " <TaskGroup Id='Other' DontHide='1' Name='Other.Title'>"
                             "  <TaskItem TaskId='Y' Type='bold' Lines='2' Default='1' ContextMenu='1' Invisible='1'"
                             "            Name='My.Name' Help='My.Help' Image='y.png'/>"
                             "  <TaskItem TaskId='Z' Type='BoldText'/>"
                             "  <TaskItem TaskId='T' Type='Text' Lines='x'/>"
                             "  <Other TaskId='Skipped'/>"
                             " </TaskGroup>"
                             " <TaskGroup/>"
                             "</TaskDef>"
                             "</Module>";

TEST(TaskDefinitions, ReadGroupsAndEntries)
{
    auto defs = ReadAll<TaskDef>(kTaskDef, "Module");
    ASSERT_EQ(defs.size(), 1u);
    const TaskDef& tasks = defs[0];
    ASSERT_EQ(tasks.GetGroups().size(), 3u);

    const TaskGroup* forms = tasks.FindGroup("Forms");
    ASSERT_NE(forms, nullptr);
    EXPECT_TRUE(forms->Collapsed);
    EXPECT_FALSE(forms->DontHide);
    EXPECT_EQ(forms->Name.GetKey(), "TaskGroup.Forms.Name");
    EXPECT_EQ(tasks.GetGroups()[2]->Name.GetKey(), "TaskGroup..Name");

    const TaskItem* x = tasks.FindItem("X");
    ASSERT_NE(x, nullptr);
    // An entry without a Type is a command, the same result as for the unknown type name of Y
    // below.
    EXPECT_EQ(x->Type, TaskItem::TypeCommand);
    EXPECT_EQ(x->Lines, 1);
    EXPECT_EQ(x->Name.GetKey(), "TaskItem.X.Name");
    EXPECT_EQ(x->Help.GetKey(), "TaskItem.X.Help");
    EXPECT_TRUE(x->Enabled);
    EXPECT_EQ(x->ValidateState, FormItem::ValideGood);
    EXPECT_FALSE(x->Invisible || x->Default || x->ContextMenu);

    const TaskItem* y = tasks.FindItem("Y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->Type, TaskItem::TypeCommand);  // "bold" is no type name
    EXPECT_EQ(y->Lines, 2);
    EXPECT_TRUE(y->Default && y->ContextMenu && y->Invisible);
    // Name and Help given in the XML replace the keys that would otherwise be built from the
    // TaskId.
    EXPECT_EQ(y->Name.GetKey(), "My.Name");
    EXPECT_EQ(y->Help.GetKey(), "My.Help");
    EXPECT_EQ(y->GetImage(), "y.png");
    EXPECT_EQ(tasks.FindItem("Z")->Type, TaskItem::TypeBoldText);
    EXPECT_EQ(tasks.FindItem("T")->Type, TaskItem::TypeText);
    // A text that is no number reads as 0. The default of 1 holds only when the attribute is not
    // there, as for X.
    EXPECT_EQ(tasks.FindItem("T")->Lines, 0);
    EXPECT_EQ(tasks.FindItem("V")->Type, TaskItem::TypeValidate);
    EXPECT_EQ(tasks.FindItem("Skipped"), nullptr);
    EXPECT_EQ(tasks.FindGroup("Nope"), nullptr);
}

TEST(TaskDefinitions, FormEntriesComeFirstInFormOrder)
{
    LoadFormTestTexts();
    auto defs = ReadAll<TaskDef>(kTaskDef, "Module");
    TaskDef& tasks = defs[0];
    // A and C should become entries of the group Forms, and F one of Other. B is invisible, D
    // names a group that does not exist and E names none, so these three must not appear anywhere.
    const auto forms = ReadAll<FormDef>(Quoted("<Forms>"
                                               "<FormDef Id='A' TaskGroup='Forms' Image='a.png'/>"
                                               "<FormDef Id='B' TaskGroup='Forms' Invisible='1'/>"
                                               "<FormDef Id='C' TaskGroup='Forms' Name='C.Title'/>"
                                               "<FormDef Id='D' TaskGroup='Missing'/>"
                                               "<FormDef Id='E'/>"
                                               "<FormDef Id='F' TaskGroup='Other'/>"
                                               "</Forms>"),
                                        "Forms");
    // The pointers refer to elements of forms, which does not change from here on, so they stay
    // valid.
    std::vector<const FormDef*> pointers;
    for (const FormDef& f : forms)
        pointers.push_back(&f);
    tasks.AddFormTasks(pointers);

    std::vector<std::string> ids;
    for (const auto& item : tasks.FindGroup("Forms")->GetItems())
        ids.push_back(item->TaskId);
    // The two forms stand before X and V, which come from the task definition, and keep their own
    // order. Putting each form at the very front would give C before A.
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "C", "X", "V"}));
    EXPECT_EQ(tasks.FindGroup("Other")->GetItems().front()->TaskId, "F");
    EXPECT_EQ(tasks.FindItem("B"), nullptr);
    EXPECT_EQ(tasks.FindItem("D"), nullptr);
    EXPECT_EQ(tasks.FindItem("E"), nullptr);

    const TaskItem* a = tasks.FindItem("A");
    // The entry takes over the form's text keys, so the fallback begins with "FormDef" and not
    // "TaskItem". A Name given to the form, as for C, is carried over in the same way.
    EXPECT_EQ(a->Name.GetKey(), "FormDef.A.Name");
    EXPECT_EQ(a->Help.GetKey(), "FormDef.A.Help");
    EXPECT_EQ(a->GetImage(), "a.png");
    EXPECT_EQ(a->Type, TaskItem::TypeCommand);
    EXPECT_EQ(tasks.FindItem("C")->Name.GetKey(), "C.Title");
}

TEST(TaskDefinitions, RunTimeStateOfEntries)
{
    auto defs = ReadAll<TaskDef>(kTaskDef, "Module");
    TaskDef& tasks = defs[0];
    TaskGroup* forms = tasks.FindGroup("Forms");
    TaskGroup* other = tasks.FindGroup("Other");

    // Returns the state the group had before, which is ValideGood at the start. The next call
    // therefore gives back the state set here.
    EXPECT_EQ(forms->SetValidateState(FormItem::ValideWrongFormat), FormItem::ValideGood);
    EXPECT_TRUE(tasks.FindItem("V")->Enabled);
    EXPECT_EQ(forms->SetValidateState(FormItem::ValideGood), FormItem::ValideWrongFormat);
    // The Validate entry is enabled while the state reports a problem and disabled once it is
    // good.
    EXPECT_FALSE(tasks.FindItem("V")->Enabled);
    EXPECT_EQ(other->SetValidateState(FormItem::ValideNoMatch), FormItem::ValideGood);
    // At the level of the whole definition the result is 0, not an earlier state. The new state
    // reaches the entries of the groups, as V shows.
    EXPECT_EQ(tasks.SetValidateState(FormItem::ValideEmptyObligatory), 0);
    EXPECT_EQ(tasks.FindItem("V")->ValidateState, FormItem::ValideEmptyObligatory);

    EXPECT_EQ(tasks.EnableItem("Y", false), tasks.FindItem("Y"));
    EXPECT_FALSE(tasks.FindItem("Y")->Enabled);
    // An unknown TaskId gives null, while a known one gives the entry itself, whether it is being
    // enabled or disabled.
    EXPECT_EQ(tasks.EnableItem("Nope", false), nullptr);
    EXPECT_EQ(tasks.SetItemName("X", MLString("Renamed")), 0);
    EXPECT_EQ(tasks.FindItem("X")->Name.GetKey(), "Renamed");
    // SetItemName reports 0 when the entry was found and 1 when there is none with that Id.
    EXPECT_EQ(tasks.SetItemName("Nope", MLString("Renamed")), 1);

    // A copied group is deep: changing it leaves the original alone.
    TaskGroup copy(*forms);
    TaskGroup assigned(true);
    assigned = *other;
    copy.FindItem("X")->Enabled = false;
    EXPECT_TRUE(forms->FindItem("X")->Enabled);
    EXPECT_EQ(assigned.Id, "Other");
    EXPECT_TRUE(assigned.DontHide);
    EXPECT_FALSE(assigned.Collapsed);
    ASSERT_EQ(assigned.GetItems().size(), 3u);
    // Different addresses show that the assigned group has entries of its own and does not share
    // those of its source.
    EXPECT_NE(assigned.FindItem("Y"), other->FindItem("Y"));

    // Insertion at a counted position, also beyond the end.
    int position = 1;
    auto entry = std::make_unique<TaskItem>(TaskItem::TypeText);
    entry->TaskId = "Inserted";
    copy.InsertItem(std::move(entry), position);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(copy.GetItems()[1]->TaskId, "Inserted");
    // The group has three entries by now, so 99 lies beyond the end. The entry is still taken in,
    // which makes four.
    position = 99;
    copy.InsertItem(std::make_unique<TaskItem>(), position);
    EXPECT_EQ(copy.GetItems().size(), 4u);
    copy.DeleteItems();
    EXPECT_TRUE(copy.GetItems().empty());
}

}  // namespace
