/*
 * Brings calls from other modules and from the form into the module's thread: the entry points
 * pack their arguments into messages, Dispatch unpacks them, and the handlers do the work. The
 * handlers share m_messages, which holds the book, the macros and the text rules, and they reach
 * the screen through m_forms. A change of language, variables or macros is passed on as a new
 * insertion menu, then a refreshed list, then the published book. Publishing goes to the users
 * collected by HandleStartUI, so PublishBooks does nothing until that has run.
 */
#include "modules/contacts/messagemodule.h"

#include "core/messages.h"
#include "core/xml.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"

namespace {

using EntityChangedCall = Call<MessageModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ReadProjectCall = Call<MessageModule::IdReadProject, const ZuXMLProject&>;
using TaskCall = Call<MessageModule::IdTask, std::string, std::string>;
using VariableBookCall = Call<MessageModule::IdVariableBook, const Book*, int>;
using SetDevicesCall = Call<MessageModule::IdSetDevices, const VariableTypeLibIf*, const DeviceMap&>;
using SettingsChangedCall = Call<MessageModule::IdSettingsChanged, Entity>;
using ProductsCall = Call<MessageModule::IdProducts, std::unique_ptr<Book>, std::string>;

const char* const kForm = "Message";
// The text items that offer the insertion menu of the macros.
const char* const kMacroItems[] = {"MessageBodyPreview|Mail", "MessageSubjectPreview", "MessageBodyPreview|SMS"};
// The items a type makes present (the short ones) or absent (the mail ones).
const char* const kShortItems[] = {"MessageBodyPreview|SMS", "MessageBody|SMS"};
const char* const kMailItems[]
    = {"MessageBodyPreview|Mail", "MessageSubjectPreview", "MessageBody|Mail", "MessageSubject"};

// False both when the entity has no such property and when it has one that is marked absent, so
// callers need no check of their own.
bool Present(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    return property != entity.end() && property->IsPresent();
}

// The result refers into the entity, or to one shared empty property when the id is missing. It is
// therefore valid only as long as the entity is, which is why HandleMessageChanged moves its
// message away last.
const Property& Exactly(const Entity& entity, const char* id)
{
    static const Property none;
    auto property = entity.FindProperty(id);
    return property == entity.end() ? none : *property;
}

}  // namespace

MessageModule::MessageModule()
{
    // Both routes drop the task's parameter; DeleteMessage works on the form's selection instead.
    AddTaskRoutes({
        {"DeleteMessage", [this](const std::string&) { DeleteMessage(); }},
        // Offered by the pane's definition but hidden: nothing prints.
        {"PrintMessages", [](const std::string&) {}},
    });
}

MessageModule::~MessageModule() = default;

// ---------------------------------------------------------------- entry points

int MessageModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The message takes over the entity, but item travels as a bare pointer. It is read in
    // HandleMessageChanged, so it has to exist until then.
    return EntityChangedCall::Post(this, std::move(entity), item);
}
// The project travels by reference, so it must stay alive until HandleReadProject is done with it.
int MessageModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int MessageModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int MessageModule::OnVariableBook(const Book* variables, int freeProcessVariables)
{
    return VariableBookCall::Send(this, variables, freeProcessVariables);
}
int MessageModule::SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices)
{
    return SetDevicesCall::Send(this, provider, devices);
}
int MessageModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }
int MessageModule::OnProducts(Book* products, std::string pnpText)
{
    // The raw pointer is wrapped here, so ownership passes to the module with this call and the
    // caller must not delete the book. Null is allowed and hides the module in HandleProducts.
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}

int MessageModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case EntityChangedCall::Id:
        // The entity arrives as a reference to the message's own pointer and is moved out, which
        // leaves the message empty once it has been handled.
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleMessageChanged(std::move(entity), item);
        });
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) { HandleReadProject(project); });
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &MessageModule::RouteTask);
    case VariableBookCall::Id:
        // A null book is ignored, so the variables taken from the last book stay in use. The count
        // of free variables is not needed here.
        return VariableBookCall::Unpack(msg, [&](const Book* variables, int) {
            if (variables)
                HandleVariableBook(*variables);
        });
    case SetDevicesCall::Id:
        // The call names DeviceLibUser explicitly. A plain SetDevices would reach this class's
        // override, which sends the message again instead of handling it.
        return SetDevicesCall::Unpack(msg, [&](const VariableTypeLibIf* provider, const DeviceMap& devices) {
            return DeviceLibUser::SetDevices(provider, devices);
        });
    case SettingsChangedCall::Id:
        return SettingsChangedCall::Unpack(msg, [&](const Entity& settings) { HandleSettingsChanged(settings); });
    case ProductsCall::Id:
        return ProductsCall::Unpack(
            msg, [&](std::unique_ptr<Book>& products, const std::string&) { HandleProducts(std::move(products)); });
    default:
        return ProjectUser::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int MessageModule::ReadModuleDef(xmlistream& reader)
{
    // The base class reads first. If the cursor then names no element, the method ends with the
    // rules at their defaults, such as 160 characters for an SMS and 80 for a pager, and without
    // forms.
    ModuleThread::ReadModuleDef(reader);
    xmltag* element = reader.GetCursor();
    if (element == nullptr)
        return 0;
    const xmltag* options = element->FindChild("Options");
    // A reference, so the options are written straight into the rules that UpdateMessageTexts
    // later works with.
    MessageTextRules& rules = m_messages.Rules();
    OptionReader(options, "MessageModule")
        .Text("SigMail", rules.sigMail)
        .Text("SigSms", rules.sigSms)
        .Int("MaxSmsLength", rules.maxSmsLength)
        .Int("MaxPagerLength", rules.maxPagerLength);
    m_messages.SetMacroTree(ReadMacroTree(options ? options->FindChild("Macros") : nullptr));
    ReadFormsAndTasks(reader);
    // The form keeps working on the module's own book by address, so a later read has to change
    // that book in place and not exchange the object.
    m_forms.BindBook(kForm, &m_messages.GetBook());
    return 0;
}

int MessageModule::HandleStartUI()
{
    const int r = ProjectUser::HandleStartUI();
    // Emptied first, so that a second start does not enter a user twice.
    m_users.clear();
    // The links are numbered without gaps: the first negative id ends the search. A link that
    // exists but does not resolve is skipped and does not stop the loop.
    for (int n = 0; GetLinkedModuleId(MessageBookUserIf::LinkName, n) >= 0; ++n) {
        if (MessageBookUserIf* user = ResolveLink<MessageBookUserIf>(n))
            m_users.push_back(user);
    }
    // The built-in macros are offered before the first variable book, in
    // the language the program settled on.
    m_messages.FollowLanguage();
    SendMacroMenu();
    return r;
}

int MessageModule::PublishBooks()
{
    if (m_users.empty())
        return 0;
    // One snapshot that every user shares instead of a copy each.
    const std::shared_ptr<const Book> published = Book::Snapshot(m_messages.GetBook());
    for (MessageBookUserIf* user : m_users)
        user->SetMessageBook(published.get());
    return 0;
}

int MessageModule::UpdateTasks()
{
    // Editing and choosing exclude each other. During an edit just Accept and Discard are enabled
    // of the tasks set here; without an edit NewMessage is, and the other three join it once a
    // message is selected.
    const bool editing = m_forms.IsEditing();
    const bool selected = !m_forms.GetSelectedKey().empty();
    SetTaskState("Accept", editing);
    SetTaskState("Discard", editing);
    SetTaskState("NewMessage", !editing);
    for (const char* task : {"DuplicateMessage", "EditMessage", "DeleteMessage"})
        SetTaskState(task, !editing && selected);
    return UIModuleThread::UpdateTasks();
}

int MessageModule::AcceptChanges(bool accept)
{
    // The base class goes first because it may end the edit, and UpdateTasks asks the form whether
    // one is still running. A result other than 0 leaves tasks and published book as they were.
    const int r = UIModuleThread::AcceptChanges(accept);
    if (r == 0) {
        UpdateTasks();
        PublishBooks();
    }
    return r;
}

void MessageModule::PrepareNewEntity(Entity& entity)
{
    // The same order as for an edited message: presence by type first, then the derived texts.
    SetVariantsByType(entity);
    m_messages.UpdateTexts(entity);
}

// ---------------------------------------------------------------- project

void MessageModule::HandleReadProject(const ZuXMLProject& project)
{
    // AfterRead has to follow both reads, as it works on the stored messages and the location
    // texts they brought. List and users come last, so that they see the finished book.
    m_forms.ReadProject(project);
    m_messages.ReadLocationTexts(project);
    m_messages.AfterRead();
    m_forms.RefreshList(kForm);
    PublishBooks();
}

void MessageModule::HandleRefreshViews()
{
    // After the options, perhaps in another language.
    m_messages.FollowLanguage();
    SendMacroMenu();
    ProjectUser::HandleRefreshViews();
    m_forms.RefreshList(kForm);
    PublishBooks();
}

void MessageModule::HandleNewProject()
{
    m_forms.Reset();
    m_messages.AfterRead();
    PublishBooks();
}

// ---------------------------------------------------------------- tasks

void MessageModule::DeleteMessage()
{
    // The key is taken before the deletion, because afterwards the selection may be empty or name
    // another message. The book is then asked whether the message is really gone; if it is still
    // there, its key is not reported as deleted.
    const std::string key = m_forms.GetSelectedKey();
    DeleteEntity(kForm, true);
    // The key of a deleted message names no new one.
    if (!key.empty() && m_messages.GetBook().Find(key) == m_messages.GetBook().end())
        m_messages.Deleted(key);
}

// ---------------------------------------------------------------- the form

void MessageModule::HandleMessageChanged(std::unique_ptr<Entity> message, const FormItem* item)
{
    if (!message) {
        UIModuleThread::HandleEntityChanged(std::move(message), item);
        return;
    }
    // No item means that no single field is known to have changed, so the type is treated as
    // changed too.
    const bool typeChanged = item == nullptr || item->Id == "MessageType";
    // The copy's items follow its type before its texts are derived.
    if (typeChanged)
        SetVariantsByType(*message);
    m_messages.UpdateTexts(*message);

    // The derivation ran on the message passed in, so its results are copied to the form item by
    // item. Without a form this is skipped, and the base class still gets the message.
    if (FormIf* form = m_forms.GetForm(kForm)) {
        form->SetItemText("MessageBody|SMS", Exactly(*message, "MessageBody|SMS").GetRawValue());
        form->SetItemText("MessageBody|Mail", Exactly(*message, "MessageBody|Mail").GetRawValue());
        form->SetItemText("MessageSubject", Exactly(*message, "MessageSubject").GetRawValue());
        form->SetItemProperty("MessageReferenceError", Exactly(*message, "MessageReferenceError"));
        form->SetItemPresent("MessageReferenceError", Present(*message, "MessageReferenceError"));
        form->SetItemProperty("MessageSignaturePreview", Exactly(*message, "MessageSignaturePreview"));
        form->SetItemProperty("MessageBodyCount", Exactly(*message, "MessageBodyCount"));
        form->SetItemPresent("MessageBodyCount", Present(*message, "MessageBodyCount"));
        // These items depend on the type alone, so they are switched just when it may have
        // changed. With "Pager", for example, the two short items appear and the four mail items
        // vanish.
        if (typeChanged) {
            const bool shortText = IsShortMessageType(Exactly(*message, "MessageType").GetValue());
            for (const char* id : kShortItems)
                form->SetItemPresent(id, shortText);
            for (const char* id : kMailItems)
                form->SetItemPresent(id, !shortText);
        }
        form->UpdateLayout();
    }
    // Last, because the message is moved away here and the lines above still read it.
    UIModuleThread::HandleEntityChanged(std::move(message), item);
}

void MessageModule::SendMacroMenu()
{
    FormIf* form = m_forms.GetForm(kForm);
    if (form == nullptr)
        return;
    // Each item gets a map of its own, since the unique pointer hands over ownership and one map
    // cannot serve three items.
    for (const char* id : kMacroItems)
        form->SetItemChoices(id, std::make_unique<FormIf::ChoiceMap>(m_messages.Macros().Menu()));
}

// ---------------------------------------------------------------- what other modules report

void MessageModule::HandleVariableBook(const Book& variables)
{
    // The book asks for device names through the callback and so needs no access to the module.
    m_messages.TakeVariables(variables, [this](const std::string& key) { return DeviceName(key); });
    SendMacroMenu();
    m_forms.RefreshList(kForm);
    PublishBooks();
}

void MessageModule::HandleSettingsChanged(const Entity& settings)
{
    if (m_messages.TakeLocationTexts(settings))
        m_forms.RefreshList(kForm);
}

void MessageModule::HandleProducts(std::unique_ptr<Book> products)
{
    // Stays false when products is null, so that case hides the module and leaves menu, list and
    // published book alone.
    bool macrosChanged = false;
    const bool show = products && m_messages.TakeProducts(*products, &macrosChanged);
    if (GetView())
        GetView()->ShowModule(this, show);
    // Independent of show: changed macros are passed on even when the module is being hidden.
    if (macrosChanged) {
        SendMacroMenu();
        m_forms.RefreshList(kForm);
        PublishBooks();
    }
}
