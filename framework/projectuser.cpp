#include "framework/projectuser.h"

#include "core/messages.h"
#include "framework/zuxmlproject.h"

ProjectUser::ProjectUser() = default;

ProjectUser::~ProjectUser() = default;

int ProjectUser::OnStartUI()
{
    int r = UIModuleThread::OnStartUI();
    projectModule = ResolveLink<ProjectModuleIf>("ProjectModuleIf");
    return r;
}

int ProjectUser::WriteProject(ZuXMLProject& project)
{
    Msg1v<ZuXMLProject&>* m = nullptr;
    if (Msg1v<ZuXMLProject&>::Create(m, IdWriteProject, project))
        return 1;
    return Send(m);
}

int ProjectUser::NewProject()
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, IdNewProject))
        return 1;
    return Send(m);
}

int ProjectUser::ReadProject(const ZuXMLProject& project)
{
    Msg1v<const ZuXMLProject&>* m = nullptr;
    if (Msg1v<const ZuXMLProject&>::Create(m, IdReadProject, project))
        return 1;
    return Send(m);
}

int ProjectUser::RefreshViews()
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, IdRefreshViews))
        return 1;
    return Post(m);
}

int ProjectUser::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case IdWriteProject:
        OnWriteProject(static_cast<Msg1v<ZuXMLProject&>*>(msg)->Arg<1>());
        return 0;
    case IdNewProject:
        OnNewProject();
        return 0;
    case IdReadProject:
        OnReadProject(static_cast<Msg1v<const ZuXMLProject&>*>(msg)->Arg<1>());
        return 0;
    case IdRefreshViews:
        OnRefreshViews();
        return 0;
    default:
        return UIModuleThread::Dispatch(msg);
    }
}

void ProjectUser::OnWriteProject(ZuXMLProject& project)
{
    WriteFormsToProject(project);
}

void ProjectUser::OnNewProject()
{
    forms.Reset();
    PublishBooks();
}

void ProjectUser::OnReadProject(const ZuXMLProject& project)
{
    ReadFormsFromProject(project);
}

void ProjectUser::OnRefreshViews()
{
    forms.RefreshWindows();
    if (taskWindow)
        taskWindow->UpdateLayout();
}

void ProjectUser::WriteFormsToProject(ZuXMLProject& project)
{
    forms.WriteProject(project);
}

void ProjectUser::ReadFormsFromProject(const ZuXMLProject& project)
{
    forms.ReadProject(project);
    PublishBooks();
}
