/*
 * Carries the project module's calls over to the module as messages and runs its share of the work
 * on the forms. Each interface method sends or posts one message, Dispatch hands it to the
 * matching virtual handler, and the handlers work on m_forms. Reset and read also publish the
 * books afterwards.
 */
#include "framework/projectuser.h"

#include "core/messages.h"
#include "framework/zuxmlproject.h"

namespace {

using WriteProjectCall = Call<ProjectUserIf::IdWriteProject, ZuXMLProject&>;
using NewProjectCall = Call<ProjectUserIf::IdNewProject>;
using ReadProjectCall = Call<ProjectUserIf::IdReadProject, const ZuXMLProject&>;
using RefreshViewsCall = Call<ProjectUserIf::IdRefreshViews>;

}  // namespace

ProjectUser::ProjectUser() = default;

ProjectUser::~ProjectUser() = default;

int ProjectUser::HandleStartUI()
{
    int r = UIModuleThread::HandleStartUI();
    // Until this has run, GetProjectModule returns null.
    m_projectModule = ResolveLink<ProjectModuleIf>();
    return r;
}

// The message refers to the caller's project, which must outlive the handling; sending, which
// waits, ensures that.
int ProjectUser::WriteProject(ZuXMLProject& project) { return WriteProjectCall::Send(this, project); }

int ProjectUser::NewProject() { return NewProjectCall::Send(this); }

int ProjectUser::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }

int ProjectUser::RefreshViews() { return RefreshViewsCall::Post(this); }

int ProjectUser::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case WriteProjectCall::Id:
        return WriteProjectCall::Forward(msg, this, &ProjectUser::HandleWriteProject);
    case NewProjectCall::Id:
        return NewProjectCall::Forward(msg, this, &ProjectUser::HandleNewProject);
    case ReadProjectCall::Id:
        return ReadProjectCall::Forward(msg, this, &ProjectUser::HandleReadProject);
    case RefreshViewsCall::Id:
        return RefreshViewsCall::Forward(msg, this, &ProjectUser::HandleRefreshViews);
    // Ids other than these four belong to the base class; without this they would be lost.
    default:
        return UIModuleThread::Dispatch(msg);
    }
}

void ProjectUser::HandleWriteProject(ZuXMLProject& project) { WriteFormsToProject(project); }

void ProjectUser::HandleNewProject()
{
    m_forms.Reset();
    // Published after the reset, so that the books go out in their new state.
    PublishBooks();
}

void ProjectUser::HandleReadProject(const ZuXMLProject& project) { ReadFormsFromProject(project); }

void ProjectUser::HandleRefreshViews()
{
    m_forms.RefreshWindows();
    // The refresh can arrive while there is no task window.
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
}

void ProjectUser::WriteFormsToProject(ZuXMLProject& project) { m_forms.WriteProject(project); }

void ProjectUser::ReadFormsFromProject(const ZuXMLProject& project)
{
    m_forms.ReadProject(project);
    PublishBooks();
}
