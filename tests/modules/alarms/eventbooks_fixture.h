// The event module's books on the forms of the shipped bundle, with a
// recording form window and list per form and the two book-user mix-ins, so
// that the book logic runs without a module thread.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/forms.h"
#include "modules/alarms/eventbooks.h"
#include "tests/modules/contacts/bookuser_fakes.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/xmltext.h"

namespace eventtest {

// Binary mode keeps line ends and bytes as they are in the file. The path starts at the source
// directory, so the working directory of the test run does not matter. A file that cannot be
// opened gives an empty string.
inline std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The element of the event module's definition in the shipped bundle.
inline std::string EventModuleElement()
{
    const std::string bundle = ReadSourceFile("resources/builtin/bundle.xml");
    // The closing quote belongs to the search text, so an id that merely begins with 4, such as
    // 40, does not match.
    const size_t start = bundle.find("<ModuleDef ModuleId=\"4\"");
    const size_t end = bundle.find("</ModuleDef>", start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    // 12 is the length of "</ModuleDef>", so the closing tag is part of the result.
    return bundle.substr(start, end + 12 - start);
}

// The module's "Forms" read as the module reads them.
inline void ReadEventForms(Forms& forms)
{
    // A definition without "Forms" leaves the given forms as they were. Otherwise the stream steps
    // into that element, reads the forms and closes the element again.
    xmlistream doc(EventModuleElement());
    doc >> XmlHead("ModuleDef");
    auto it = doc.Find("Forms");
    if (it == doc.ChildrenEnd())
        return;
    doc >> XmlChild(&it);
    forms.ReadXml(doc);
    doc >> XmlFoot();
}

// One object plays both mix-ins, which is why the fixture hands it to EventBooks twice. The
// messages path set here is the stem of the references the tests expect, such as
// "/D/UserTemplates/Message_0/Body".
class Mixins : public AddressBookUser, public MessageBookUser {
public:
    Mixins() : AddressBookUser(true) { SetMessagesPath("/D/UserTemplates"); }
    int SetAddressBook(const Book* book) override { return AddressBookUser::SetAddressBook(book); }
    int SetMessageBook(const Book* book) override
    {
        return MessageBookUser::SetMessageBook(nullptr, nullptr, book, {});
    }
};

// Keeps the content of the handler book at each call as "key=jobs" texts. The book goes on
// changing after the call, so a kept pointer would show only its last state.
class RecordingEventBookUser : public EventBookUserIf {
public:
    int SetEventHandlerBook(const Book* book) override
    {
        std::vector<std::string> keys;
        for (const auto& [key, entity] : *book)
            keys.push_back(key + "=" + entity->GetProperty("EventHandlerJobs").GetValue());
        calls.push_back(keys);
        return 0;
    }
    std::vector<std::vector<std::string>> calls;  // the handlers each call saw
};

// The outer element only holds the groups; each of its children is read into the same form
// definition.
inline FormDef ReadForm(std::string text)
{
    text = Quoted(std::move(text));
    xmlistream doc(text);
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

// Makes a variable book from key and path; the visible name is derived, so "Temp" is called "Name
// of Temp".
inline Book Variables(const std::map<std::string, std::string>& pathByKey)
{
    Book book("VariableBook", "Var_", 0);
    book.SetFormDef(ReadForm("<FormDef Id='Variable'><FormGroup Id='Variable'>"
                             " <FormItem Id='VariableId' Key='1' Path='/D/ProcessVars/*'/>"
                             " <FormItem Id='VariableName' VisualKey='1'/>"
                             " <FormItem Id='VariablePath'/>"
                             "</FormGroup></FormDef>"));
    for (const auto& [key, path] : pathByKey) {
        auto* e = new Entity(key, book.GetFormDef());
        e->SetValue("VariableName", "Name of " + key);
        e->SetValue("VariablePath", path);
        book.AddEntity(e);
    }
    return book;
}

inline Book Contacts(const std::vector<std::string>& keys)
{
    Book book("AddressBook", "Contact_", 0);
    book.SetFormDef(ReadForm("<FormDef Id='Contact'><FormGroup Id='Contact'>"
                             " <FormItem Id='ContactName' VisualKey='1'/>"
                             " <FormItem Id='ContactId' Key='1' Path='/D/AddressBook/*'/>"
                             " <FormItem Id='ContactEmail' Type='Email'/>"
                             "</FormGroup></FormDef>"));
    for (const std::string& key : keys) {
        auto* e = new Entity(key, book.GetFormDef());
        e->SetValue("ContactName", "Name of " + key);
        e->SetValue("ContactEmail", key + "@example.org");
        book.AddEntity(e);
    }
    return book;
}

// One mail and one short message, so that a choice filtered by transmission can be told from an
// unfiltered one: SMTP leads to Message_0, GSMSMS to Message_1.
inline Book Messages()
{
    Book book("MessageBook", "Message_", 0);
    book.SetFormDef(ReadForm("<FormDef Id='Message'><FormGroup Id='Message'>"
                             " <FormItem Id='MessageId' Key='1' Path='/D/UserTemplates/*'/>"
                             " <FormItem Id='MessageName' VisualKey='1'/>"
                             " <FormItem Id='MessageType'/>"
                             " <FormItem Id='MessageSubjectPreview'/>"
                             " <FormItem Id='MessageBodyPreview|Mail' Dynamic='1'/>"
                             " <FormItem Id='MessageBodyPreview|SMS' Dynamic='1'/>"
                             "</FormGroup></FormDef>"));
    // The body preview is an item per type, and the text goes to the one that fits the type. The
    // short message has an empty subject.
    auto add
        = [&](const std::string& key, const std::string& type, const std::string& subject, const std::string& body) {
              auto* e = new Entity(key, book.GetFormDef());
              e->SetValue("MessageName", "Name of " + key);
              e->SetValue("MessageType", type);
              e->SetValue("MessageSubjectPreview", subject);
              e->SetValue(type == "Mail" ? "MessageBodyPreview|Mail" : "MessageBodyPreview|SMS", body);
              book.AddEntity(e);
          };
    add("Message_0", "Mail", "Boiler hot", "The boiler is hot");
    add("Message_1", "SMS", "", "Boiler hot!");
    return book;
}

// The four books bound to their forms, each form with its recording window
// and list.
class EventBooksFixture {
public:
    // The forms are read first because the loop goes over their entries. Each entry gets its
    // window and list before BindForms, so the books meet complete entries. The result is kept in
    // a member because a constructor cannot return it.
    EventBooksFixture()
    {
        ReadEventForms(forms);
        for (FormEntry& entry : forms.GetEntries()) {
            windows[entry.form.Id] = std::make_unique<ChoiceForm>();
            lists[entry.form.Id] = std::make_unique<ChoiceList>();
            entry.window = windows[entry.form.Id].get();
            entry.list = lists[entry.form.Id].get();
        }
        bindResult = books.BindForms();
        books.SetAddressPath("AddressBook");
        books.SetEventBookUsers({&user});
    }

    // An unknown form id throws here instead of quietly making an empty window.
    ChoiceForm& Window(const std::string& formId) { return *windows.at(formId); }
    ChoiceList& List(const std::string& formId) { return *lists.at(formId); }
    // A missing record gives "<no key>", which a test can tell from a record whose value is empty.
    std::string Value(Book& book, const std::string& key, const std::string& id)
    {
        const Entity* e = book.FindEntity(key);
        return e ? e->GetProperty(id).GetValue() : "<no " + key + ">";
    }
    std::vector<std::string> Keys(const Book& book)
    {
        std::vector<std::string> keys;
        for (const auto& [key, entity] : book)
            keys.push_back(key);
        return keys;
    }

    // Members are built in the order they stand here, and books is made from forms and mixins, so
    // those two must come first.
    Forms forms;
    Mixins mixins;
    EventBooks books{forms, mixins, mixins};
    RecordingEventBookUser user;
    // These maps own the windows and lists; the form entries hold plain pointers to them.
    std::map<std::string, std::unique_ptr<ChoiceForm>> windows;
    std::map<std::string, std::unique_ptr<ChoiceList>> lists;
    int bindResult = -1;
};

}  // namespace eventtest
