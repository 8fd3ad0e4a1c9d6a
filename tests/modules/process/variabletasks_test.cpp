// The variable module's tasks are offered only when they can do something:
// editing, the current form, the types, the selection and the link decide.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/book.h"
#include "framework/entity.h"
#include "modules/process/variabletasks.h"
#include "tests/modules/process/variabletest.h"

using namespace variabletest;

namespace {

// Flattens the task list into a map so the tests can look a task up by its id. The map loses the
// order of the list, which is why the order check at the end of the file walks VariableTaskStates
// itself.
std::map<std::string, bool> States(const VariableTaskFacts& facts)
{
    std::map<std::string, bool> out;
    for (const auto& [task, enabled] : VariableTaskStates(facts))
        out[task] = enabled;
    return out;
}

// A variable of the book with the flags, a present access variant and the bit.
void Add(Book& book, const std::string& key, const std::string& access, const char* bit, const char* permanent,
         const char* system)
{
    // The entity takes its form from the book, so SetFormDef has to run on the book before the
    // first Add.
    auto v = std::make_unique<Entity>(key, book.GetFormDef());
    // The item id carries the access variant as well as the value: for "RW", the item
    // "VariableAccess|RW" gets the value "RW".
    v->SetValue("VariableAccess|" + access, access);
    v->SetValue("VariableBit", bit);
    v->SetValue("VariablePermanent", permanent);
    v->SetValue("VariableSystem", system);
    // The book takes over the released entity and must keep the given key, since the cases look
    // variables up by it. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(book.AddEntity(v.release()), key);
}

// Builds five variables that differ in access, bit and the two flags, then compares the task
// states for each selection. Switch and Word differ just in the bit: with "1" the value is set or
// reset, with "0" it is edited. Switch and Input differ just in access, and the read-only Input
// offers none of the three.
TEST(VariableTasksTest, TheSelectedVariableDecidesWhatMayBeDoneWithIt)
{
    Book book("VariableBook", "Variable_");
    book.SetFormDef(VariableForm());
    Add(book, "Perm", "R", "1", "1", "0");
    Add(book, "Sys", "RW", "1", "0", "1");
    Add(book, "Switch", "RW", "1", "0", "0");
    Add(book, "Word", "RW", "0", "0", "0");
    Add(book, "Input", "R", "1", "0", "0");

    // A case lists the tasks it cares about; a task left out of expected is not checked for that
    // case.
    struct Case {
        const char* key;
        bool editing;
        std::map<std::string, bool> expected;
    } cases[] = {
        {"Perm",
         false,
         {{"DuplicateVariable", false},
          {"EditVariable", false},
          {"DeleteVariable", false},
          {"SetValue", false},
          {"ResetValue", false},
          {"EditValue", false},
          {"PollValues", true}}},
        {"Sys",
         false,
         {{"DuplicateVariable", false},
          {"EditVariable", false},
          {"DeleteVariable", true},
          {"SetValue", true},
          {"ResetValue", true},
          {"EditValue", false}}},
        {"Switch",
         false,
         {{"DuplicateVariable", true},
          {"EditVariable", true},
          {"DeleteVariable", true},
          {"SetValue", true},
          {"ResetValue", true},
          {"EditValue", false}}},
        {"Word", false, {{"SetValue", false}, {"ResetValue", false}, {"EditValue", true}}},
        {"Input", false, {{"SetValue", false}, {"ResetValue", false}, {"EditValue", false}}},
        // A key the book lacks counts as permanent and system.
        {"Gone", false, {{"DuplicateVariable", false}, {"EditVariable", false}, {"DeleteVariable", false}}},
        // While editing, only accept and discard.
        {"Switch",
         true,
         {{"Accept", true},
          {"Discard", true},
          {"Variable", false},
          {"VariableType", false},
          {"NewVariable", false},
          {"EditVariable", false},
          {"DeleteVariable", false},
          {"PollValues", false},
          {"SetValue", false}}},
    };
    for (const Case& c : cases) {
        // Fresh facts for each case, so that nothing from the previous selection carries over.
        VariableTaskFacts facts;
        facts.editing = c.editing;
        facts.variableForm = true;
        facts.empty = false;
        facts.plcTypes = true;
        facts.selected = true;
        facts.connected = true;
        // Derives the facts about the variable itself from its key. It comes after variableForm is
        // set because the form matters to the result, as the second test shows with the same
        // Switch variable.
        SelectedVariableFacts(book, c.key, facts);
        const auto states = States(facts);
        for (const auto& [task, enabled] : c.expected)
            EXPECT_EQ(states.at(task), enabled) << c.key << (c.editing ? " editing " : " ") << task;
    }
}

// Starts from facts under which the general tasks are enabled and changes one fact at a time, so a
// changed state can be put down to that fact.
TEST(VariableTasksTest, FormListTypesAndLinkDecideTheOtherTasks)
{
    VariableTaskFacts base;
    base.variableForm = true;
    base.empty = false;
    base.plcTypes = true;
    base.connected = true;

    // Works on a copy of base, so the changes do not add up from one check to the next.
    auto with = [&](auto change) {
        VariableTaskFacts f = base;
        change(f);
        return States(f);
    };
    EXPECT_TRUE(States(base).at("NewVariable"));
    EXPECT_TRUE(States(base).at("PollValues"));
    EXPECT_TRUE(States(base).at("Variable"));
    EXPECT_FALSE(States(base).at("Accept"));
    // Nothing selected: no duplicate, edit or delete.
    EXPECT_FALSE(States(base).at("EditVariable"));
    EXPECT_FALSE(with([](VariableTaskFacts& f) { f.plcTypes = false; }).at("NewVariable"));
    EXPECT_FALSE(with([](VariableTaskFacts& f) { f.connected = false; }).at("PollValues"));
    EXPECT_FALSE(with([](VariableTaskFacts& f) { f.empty = true; }).at("PollValues"));
    EXPECT_FALSE(with([](VariableTaskFacts& f) { f.variableForm = false; }).at("PollValues"));
    // Leaving the variable form takes polling away but must keep VariableType on offer.
    EXPECT_TRUE(with([](VariableTaskFacts& f) { f.variableForm = false; }).at("VariableType"));

    // Selected on the other form: the selection is no variable.
    Book book("VariableBook", "Variable_");
    book.SetFormDef(VariableForm());
    Add(book, "Switch", "RW", "1", "0", "0");
    VariableTaskFacts other = base;
    other.variableForm = false;
    other.selected = true;
    SelectedVariableFacts(book, "Switch", other);
    // Switch is stored as "RW", yet it must not count as writable here, because variableForm is
    // false.
    EXPECT_FALSE(other.permanent);
    EXPECT_FALSE(other.writable);
    EXPECT_TRUE(other.bit);

    // Compares the whole sequence, so a task that is added, dropped or moved fails here even when
    // its state is right.
    std::vector<std::string> order;
    for (const auto& [task, enabled] : VariableTaskStates(base))
        order.push_back(task);
    EXPECT_EQ(order,
              (std::vector<std::string>{"Accept", "Discard", "Variable", "VariableType", "NewVariable",
                                        "DuplicateVariable", "EditVariable", "DeleteVariable", "PollValues", "SetValue",
                                        "ResetValue", "EditValue"}));
}

}  // namespace
