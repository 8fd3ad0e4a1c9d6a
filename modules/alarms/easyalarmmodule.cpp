/*
 * Runs a form-bound book of simple alarms on a module thread. Calls from outside are packed into
 * messages, posted or sent, and Dispatch unpacks them on the module's thread, handing them to a
 * handler or doing the work in place; ids it does not know go to ProjectUser. Variable and address
 * books come in the same way, and a new address book refills the destination choices.
 */
#include "modules/alarms/easyalarmmodule.h"

#include <utility>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/forms.h"

namespace {

constexpr const char* kForm = "EasyAlarm";

using TaskCall = Call<EasyAlarmModule::IdTask, std::string, std::string>;
using EntityChangedCall = Call<EasyAlarmModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using WriteProjectCall = Call<EasyAlarmModule::IdWriteProject, ZuXMLProject&>;
using ReadProjectCall = Call<EasyAlarmModule::IdReadProject, const ZuXMLProject&>;
using VariableBookCall = Call<EasyAlarmModule::IdVariableBook, const Book*, int>;
using AddressBookCall = Call<EasyAlarmModule::IdSetAddressBook, const Book*>;

}  // namespace

EasyAlarmModule::EasyAlarmModule() : AddressBookUser(false) { }

EasyAlarmModule::~EasyAlarmModule() = default;

int EasyAlarmModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int EasyAlarmModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The entity moves into the message, so the caller has given it up on return. The item goes as
    // a bare pointer and must still be valid when the message is handled.
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int EasyAlarmModule::WriteProject(ZuXMLProject& project) { return WriteProjectCall::Send(this, project); }
int EasyAlarmModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int EasyAlarmModule::OnVariableBook(const Book* variables, int freeProcessVariables)
{
    return VariableBookCall::Send(this, variables, freeProcessVariables);
}
int EasyAlarmModule::SetAddressBook(const Book* addressBook) { return AddressBookCall::Send(this, addressBook); }

int EasyAlarmModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &EasyAlarmModule::RouteTask);
    case EntityChangedCall::Id:
        return EntityChangedCall::Forward(msg, this, &EasyAlarmModule::HandleEntityChanged);
    // Answered here so that they do not fall through to ProjectUser::Dispatch.
    case WriteProjectCall::Id:
    case ReadProjectCall::Id:
        return 0;  // the alarms are not part of the project
    case VariableBookCall::Id:
        return VariableBookCall::Unpack(msg, [&](const Book* variables, int) {
            // Only the book is kept; the number of free process variables is dropped.
            m_variables.Take(variables);
            return 0;
        });
    case AddressBookCall::Id:
        return AddressBookCall::Unpack(msg, [&](const Book* book) {
            // The qualified name reaches the base class's own step. Unqualified, it would be this
            // class's stub, which sends the same message again without end.
            AddressBookUser::SetAddressBook(book);
            FillDestinationSelection(m_forms.Find(kForm), "EasyAlarmDestination",
                                     AddressBookUser::FormContacts | AddressBookUser::ListContacts);
            return 0;
        });
    default:
        return ProjectUser::Dispatch(msg);
    }
}

int EasyAlarmModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    ReadFormsAndTasks(reader);
    // Binding needs the form, so it follows the reading of the forms.
    m_forms.BindBook(kForm, &m_alarms);
    return 0;
}

void EasyAlarmModule::HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // A null item stands for the whole entity. The transmissions depend on the destination, and it
    // is read here because the entity is moved away below.
    if (entity && (item == nullptr || item->Id == "EasyAlarmDestination"))
        FillTransmissionSelection(m_forms.Find(kForm), "EasyAlarmTransmission",
                                  entity->GetProperty("EasyAlarmDestination").GetValue());
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

int EasyAlarmModule::UpdateTasks()
{
    const bool editing = m_forms.IsEditing();
    const bool selected = !m_forms.GetSelectedKey().empty();
    // With no edit open and nothing selected, only NewEasyAlarm is enabled; during an edit only
    // Accept and Discard are.
    const std::pair<const char*, bool> states[] = {
        {"Accept", editing},
        {"Discard", editing},
        {"NewEasyAlarm", !editing},
        {"DuplicateEasyAlarm", !editing && selected},
        {"EditEasyAlarm", !editing && selected},
        {"DeleteEasyAlarm", !editing && selected},
    };
    for (const auto& [task, enabled] : states)
        SetTaskState(task, enabled);
    return ProjectUser::UpdateTasks();
}

int EasyAlarmModule::AcceptChanges(bool accept)
{
    const int result = ProjectUser::AcceptChanges(accept);
    // A result other than 0 goes back as it is, with tasks and published books left alone.
    if (result == 0) {
        UpdateTasks();
        PublishBooks();
    }
    return result;
}
