/*
 * Holds the contacts and hands frozen copies of them to the linked user modules. The stubs pack
 * outside calls into messages, and Dispatch unpacks them for the handlers. The provider book and
 * the network type together determine m_offer: when either changes, the offer is recomputed first,
 * then the form's selection, the contacts' derived values and the published copy follow, each
 * relying on the step before. Users are collected at UI start, and publishing does nothing while
 * there are none.
 */
#include "modules/contacts/addressbookmodule.h"

#include <utility>

#include "core/messages.h"
#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/addressbookfile.h"
#include "modules/contacts/contactformlogic.h"

namespace {

using TaskCall = Call<AddressBookModule::IdTask, std::string, std::string>;
using EntityChangedCall = Call<AddressBookModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ProductsCall = Call<AddressBookModule::IdProducts, std::unique_ptr<Book>, std::string>;
using SettingsChangedCall = Call<AddressBookModule::IdSettingsChanged, Entity>;
using ReadProjectCall = Call<AddressBookModule::IdReadProject, const ZuXMLProject&>;
using ProviderBookCall = Call<AddressBookModule::IdSmsProviderBook, const Book*>;

const char* const kContact = "Contact";

}  // namespace

AddressBookModule::AddressBookModule()
{
    // "OA" below the address book is the switching module's entry for the
    // sender of a message, no contact: it stays in the project as it is.
    m_contacts.KeepOut("OA");
    // The task id alone selects the action; none of these routes uses the parameter.
    AddTaskRoutes({
        {"ImportAddressBook", [this](const std::string&) { ImportAddressBook(); }},
        {"ExportAddressBook", [this](const std::string&) { ExportAddressBook(); }},
        {"NewAddress", [this](const std::string&) { NewEntity(kContact); }},
        {"DuplicateAddress", [this](const std::string&) { DuplicateEntity(kContact); }},
        {"EditAddress", [this](const std::string&) { EditEntity(kContact); }},
        {"DeleteAddress", [this](const std::string&) { DeleteEntity(kContact, true); }},
        // The group's own entry shows the list of the contacts.
        {"AddressBook", [this](const std::string&) { ShowFormTask(kContact); }},
    });
}

AddressBookModule::~AddressBookModule() = default;

// ---------------------------------------------------------------- stubs

int AddressBookModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int AddressBookModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
// Takes ownership of the raw pointer by wrapping it for the message: the caller must neither
// delete nor use the book afterwards.
int AddressBookModule::OnProducts(Book* products, std::string pnpText)
{
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int AddressBookModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }
// The message carries a reference, not a copy, so the project has to stay alive until HandleRead
// is done. A posted message could outlive it.
int AddressBookModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int AddressBookModule::SetSmsProviderBook(const Book* providers) { return ProviderBookCall::Send(this, providers); }

// ---------------------------------------------------------------- dispatch

int AddressBookModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TaskCall::Id:
        return TaskCall::Unpack(msg, [&](const std::string& taskId, const std::string& parameter) {
            RouteTask(taskId, parameter);
            return 0;
        });
    case EntityChangedCall::Id:
        // The handler moves the entity out of the message and becomes its owner.
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleContactChanged(std::move(entity), item);
            return 0;
        });
    case ProductsCall::Id:
        return ProductsCall::Unpack(msg, [&](std::unique_ptr<Book>& products, const std::string&) {
            HandleProducts(std::move(products));
            return 0;
        });
    case SettingsChangedCall::Id:
        return 0;  // the copy goes with the message
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) {
            HandleRead(project);
            return 0;
        });
    case ProviderBookCall::Id:
        return ProviderBookCall::Unpack(msg, [&](const Book* providers) {
            // A null book is ignored: the providers and the offer held so far stay in force.
            if (providers)
                HandleProviderBook(*providers);
            return 0;
        });
    // Ids that this class does not define belong to the base classes.
    default:
        return ProjectUser::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int AddressBookModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    const xmltag* element = reader.GetCursor();
    OptionReader(element ? element->FindChild("Options") : nullptr, "AddressBookModule")
        .Text("Extension", m_extension)
        .Key("Filter", m_filter)
        .Text("MessageJobTemplates", m_messageJobTemplates);
    ReadFormsAndTasks(reader);
    m_forms.BindBook(kContact, &m_contacts);
    return 0;
}

int AddressBookModule::HandleStartUI()
{
    const int r = ProjectUser::HandleStartUI();
    // Link numbers run from 0 until no module id is found. A link that does not resolve is skipped
    // without ending the search: if link 0 gives null and link 1 resolves, m_users holds the user
    // of link 1.
    for (int n = 0; GetLinkedModuleId(AddressBookUserIf::LinkName, n) >= 0; ++n) {
        if (AddressBookUserIf* user = ResolveLink<AddressBookUserIf>(n))
            m_users.push_back(user);
    }
    // What arrived before the windows existed.
    FillSmsProviderSelection();
    m_forms.RefreshList(kContact);
    return r;
}

// The providers go into a copy of the form definition, so the selections of the module's own form
// stay as they are. The contact book must already have a form definition, since it is dereferenced
// here without a test.
std::shared_ptr<const Book> AddressBookModule::PublishedBook() const
{
    auto published = std::make_shared<Book>(m_contacts);
    FormDef form(*m_contacts.GetFormDef());
    SetLineSmsProviders(form, m_offer.choices);
    published->SetFormDef(form);
    return Book::Freeze(std::move(published));
}

int AddressBookModule::PublishBooks()
{
    // Without users the copying of the whole book is saved.
    if (m_users.empty())
        return 0;
    // One snapshot that every user shares.
    const std::shared_ptr<const Book> published = PublishedBook();
    // Users get a plain pointer while the local variable holds the snapshot, so a user that keeps
    // the book must take its share before its call returns, as AddressBookUser does with Take.
    for (AddressBookUserIf* user : m_users)
        user->SetAddressBook(published.get());
    return 0;
}

// ---------------------------------------------------------------- tasks

int AddressBookModule::UpdateTasks()
{
    const bool editing = m_forms.GetCurrent() != nullptr && m_forms.IsEditing();
    const bool selected = !m_forms.GetSelectedKey().empty();
    // For example, with no editing, no selection and 3 contacts, import, export and new are
    // enabled, while duplicate, edit, delete, accept and discard are disabled.
    for (const auto& [task, enable] : AddressBookTaskStates(editing, selected, m_contacts.size()))
        SetTaskState(task, enable);
    return ProjectUser::UpdateTasks();
}

// A refused contact returns 2 before the base class is called, so this call stores nothing.
// Discarding (accept false) skips the provider check.
int AddressBookModule::AcceptChanges(bool accept)
{
    if (accept && m_forms.GetCurrent() != nullptr && m_forms.GetCurrent()->editing) {
        // An SMS number needs its provider before the contact is stored.
        if (FormIf* form = m_forms.GetCurrentForm()) {
            // Filled from the form window, so the check judges what is entered now and not the
            // contact as last stored.
            Entity edited(&m_forms.GetCurrent()->form);
            form->GetEntity(edited);
            if (ContactLacksSmsProvider(edited, m_offer.choices)) {
                MessageBox("ContactSmsProviderMissing", MsgBoxIconWarning, 1);
                return 2;
            }
        }
    }
    const int r = ProjectUser::AcceptChanges(accept);
    // A result of 1 from the base class leaves the tasks and the published book as they are; other
    // results refresh both.
    if (r != 1) {
        UpdateTasks();
        PublishBooks();
    }
    return r;
}

// ---------------------------------------------------------------- the form

void AddressBookModule::HandleContactChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The form has to be updated before the entity is moved to the base class, as the pointer is
    // empty after that. A null entity skips the form but is still passed on.
    if (entity)
        if (FormIf* form = m_forms.GetForm(kContact))
            ShowContactForm(*form, *entity, item, m_providers, m_offer, m_networkType);
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

// Does nothing while the form does not exist or nothing is offered, so it may be called at any
// stage; HandleStartUI calls it again for an offer that came early. The form gets its own copy of
// the choices.
void AddressBookModule::FillSmsProviderSelection()
{
    FormIf* form = m_forms.GetForm(kContact);
    if (form == nullptr || !m_offer.offered)
        return;
    form->SetItemSelection("ContactSmsProvider", std::make_unique<FormIf::ChoiceMap>(m_offer.choices),
                           m_offer.fallback);
}

// Both values are derived from the offer and the provider book, so this must run after either
// changes or contacts are read in, and before PublishBooks, whose copy would otherwise carry old
// marks and names.
void AddressBookModule::UpdateContacts()
{
    for (auto& [key, contact] : m_contacts) {
        contact->SetValue("ContactEmpty", ContactEmptyMark(*contact, m_offer.choices));
        contact->SetValue("ContactSmsProviderName", ContactProviderName(*contact, m_providers));
    }
    m_forms.RefreshList(kContact);
}

// ---------------------------------------------------------------- published books and the project

void AddressBookModule::HandleProviderBook(const Book& providers)
{
    // Copied, because later product changes compute the offer anew from these providers, when the
    // caller's book may be gone.
    m_providers = providers;
    // On network type "GSM" the offer contains "GSM" even if the new book has no such provider.
    m_offer = ContactProviderOffer(m_providers, m_networkType);
    FillSmsProviderSelection();
    UpdateContacts();
    PublishBooks();  // what the users offer follows the providers of the line
}

void AddressBookModule::HandleProducts(std::unique_ptr<Book> products)
{
    // A null book counts like an empty one: the module is shown as without products, and the
    // network type and offer stay unchanged.
    const bool any = products && !products->empty();
    if (m_view)
        m_view->ShowModule(this, any);
    if (!any)
        return;
    // Only the first product decides the line; further ones are not looked at.
    const std::string type = products->begin()->second->GetProperty("ProductNetType").GetValue();
    // A product without a type keeps the last known one, which is "Analog" at the start.
    if (type.empty())
        return;
    // Must be set before the offer is computed. Going from "Analog" to "GSM", for instance, adds
    // the modem to the choices, and the contacts' empty marks are then judged against the new
    // choices.
    m_networkType = type;
    m_offer = ContactProviderOffer(m_providers, m_networkType);
    FillSmsProviderSelection();
    UpdateContacts();
    PublishBooks();
}

void AddressBookModule::HandleRead(const ZuXMLProject& project)
{
    m_contacts.ReadProject(project);  // without "OA", kept out
    // Uses the providers held at this moment; if the provider book arrives after the project,
    // HandleProviderBook computes the values again.
    UpdateContacts();
    UpdateTasks();
    PublishBooks();
}

// ---------------------------------------------------------------- exchange files

void AddressBookModule::ExportAddressBook()
{
    // Stays false without a view, so then no file is written.
    bool ok = false;
    std::string path = m_lastPath;
    if (m_view)
        m_view->FileSaveDialog(m_extension, m_filter, ok, path);
    if (ok) {
        // Remembered before writing, so that after a failed export the next dialog starts with the
        // same path.
        m_lastPath = path;
        std::string error;
        // The leading "::" selects the free function; without it the name would mean this member
        // function.
        if (::ExportAddressBook(path, m_contacts, m_providers, error) != 0)
            MessageBox("SaveFailed", MsgBoxNoChoice | MsgBoxIconError, 1);
    }
    UpdateTasks();
}

void AddressBookModule::ImportAddressBook()
{
    bool ok = false;
    std::string path = m_lastPath;
    if (m_view)
        m_view->FileOpenDialog(m_extension, m_filter, ok, path);
    if (!ok)
        return;
    m_lastPath = path;
    int count = 0;
    std::string error;
    // The import gets the current choices, so its result depends on the line known now. On failure
    // the method returns without refreshing or publishing.
    if (::ImportAddressBook(path, m_contacts, m_providers, m_offer.choices, count, error) != 0) {
        MessageBox("ImportFailed", MsgBoxNoChoice | MsgBoxIconError, 1);
        return;
    }
    // The imported contacts need their marks and names before the copy is published.
    UpdateContacts();
    UpdateTasks();
    PublishBooks();
}
