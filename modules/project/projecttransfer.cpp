// The device procedures of the project module: the compatibility probe, the
// download of every device database into the project, the upload of the
// project into the device, and every console result that reaches the module.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "console/framereader.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/modulemanager.h"
#include "modules/project/projectmodule.h"

namespace {

constexpr int kPathNotFound = -1498;
constexpr int kAuthentificationRequired = -1098;
constexpr int kNoModemConnection = -2095;
constexpr int kUnreadableAnswer = -10016;
constexpr int kPortClosedEvent = 2;
const char* const kProgramMode = "/Process/Program/Mode";

}  // namespace

bool ProjectModule::BeginFileWork(const std::string& titleKey) { return m_console == nullptr || Begin(titleKey); }

void ProjectModule::HandleSwitched(const ErrorFrame&) { End(); }

void ProjectModule::HandleDoneOn(const ErrorFrame&) { End(); }

void ProjectModule::HandleRemoteDisconnected(const ErrorFrame&)
{
    if (m_console)
        m_console->ClosePort();
}

void ProjectModule::ShowProgramStopped()
{
    MessageBox("ProgramStopped", MsgBoxIconWarning | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
}

void ProjectModule::ReadSystemConfigurationWhenConnected()
{
    if (Connected() && m_deviceSettings)
        m_deviceSettings->ReadSystemConfiguration();
}

// ---------------------------------------------------------------- download

int ProjectModule::Download()
{
    if (m_console == nullptr)
        return 1;
    if (m_compatibility == Compatibility::Incompatible) {
        MessageBox("IncompatibleModemProject", MsgBoxIconInformation | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
        return 0;
    }
    if (m_compatibility == Compatibility::Unchecked) {
        if (!Begin("Transaction.CheckingProjectStatus"))
            return 0;
        m_procedure = Procedure::Probe;
        m_console->GetConfig("USER/Advanced/Settings");
        return 0;
    }
    if (!ConfirmDiscard("ProjectModifyDownload"))
        return 0;
    // The project stays as it is until the download has been read whole.
    if (!Begin("Transaction.Download"))
        return 0;
    m_downloaded.Clear();
    m_downloadCount = 0;
    m_outcome = ErrorFrame(0, "OK");
    m_procedure = Procedure::Download;
    std::set<std::string> requested;
    for (const auto& [section, database] : m_databaseAssignment) {
        if (!requested.insert(database).second)
            continue;
        m_console->GetConfig(database);
        ++m_downloadCount;
    }
    if (m_downloadCount == 0) {
        m_procedure = Procedure::None;
        End();
    }
    return 0;
}

void ProjectModule::HandleConfigGot(const std::string& text, const ErrorFrame& frame)
{
    if (m_procedure == Procedure::Probe) {
        End();
        m_procedure = Procedure::None;
        if (frame.ErrNo != 0) {
            m_compatibility = Compatibility::Incompatible;
            MessageBox("IncompatibleModemProject", MsgBoxIconInformation | MsgBoxTopmost | MsgBoxNoChoice,
                       MsgBoxOkResult);
        } else {
            m_compatibility = Compatibility::Compatible;
            Download();
        }
        return;
    }
    if (m_procedure != Procedure::Download)
        return;  // an answer of a procedure that was given up
    if (frame.ErrNo == 0) {
        try {
            m_downloaded.ImportConfig(text);
        } catch (const xmlexception&) {
            if (m_outcome.ErrNo == 0)
                m_outcome = ErrorFrame(kUnreadableAnswer, "OK");
        }
    } else if (m_outcome.ErrNo == 0 && frame.ErrNo != kPathNotFound) {
        m_outcome = frame;
    }
    if (--m_downloadCount > 0)
        return;
    m_procedure = Procedure::None;
    FinishDownload();
}

void ProjectModule::FinishDownload()
{
    if (m_outcome.ErrNo != 0) {
        // A refused database leaves the project as it was: nothing of a
        // partial read replaces it.
        m_downloaded.Clear();
        End();
        MessageBox("DownloadFailed", MsgBoxIconInformation | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
        UpdateTaskStates();
        return;
    }
    RetireWrites();
    m_document.TakeOver(m_downloaded);
    DistributeProject();
    End();
    MessageBox("DownloadSuccess", MsgBoxIconInformation | MsgBoxTopmost, MsgBoxOkResult);
    m_untitled = true;
    m_fileName = "RUX";
    StampModifier();
    SetTaskState("SaveProject", false);
    // The download's shares are in the document before the device is asked
    // for its system configuration again: what the answer gives a module's
    // forms (the device's product) comes in at the next collection, after
    // what the modules wrote of the download. Asked before, the answer
    // raced the writes, and the same download put it now before, now after
    // them.
    CollectProjectData();
    m_reference.Take(m_document);
    ReadSystemConfigurationWhenConnected();
    UpdateTaskStates();
    UpdateTitle();
}

// ---------------------------------------------------------------- upload

std::string ProjectModule::DatabaseTooLargeToReadBack(const std::multimap<std::string, std::string>& sections)
{
    // The device answers a database's download with the block it was given,
    // framed as "<GetConfig><D>" CR LF ... "</D>" CR LF "</GetConfig>"; the
    // console gives up an answer longer than its frame limit.
    static constexpr size_t kFraming = std::string_view("<GetConfig><D>\r\n</D>\r\n</GetConfig>").size();
    std::map<std::string, size_t> sizes;
    for (const auto& [database, text] : sections)
        sizes[database] += text.size();
    for (const auto& [database, size] : sizes)
        if (size + kFraming > FrameReader::kDefaultMaxAnswer)
            return database;
    return std::string();
}

int ProjectModule::Upload()
{
    if (m_console == nullptr)
        return 1;
    if (!m_allValid
        && MessageBox("ZuXMLNotValid", MsgBoxOkCancel | MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxCancelResult)
            != MsgBoxOkResult)
        return 0;
    if (CollectProjectData() != 0) {
        // The device would get a project without that module's share.
        MessageBoxWithInsert("UploadModuleNotAnswering", m_unansweredWriters,
                             MsgBoxIconWarning | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
        return 1;
    }
    std::multimap<std::string, std::string> sections;
    if (m_document.BuildUploadSections(sections, m_databaseAssignment) != 0) {
        MessageBox("ZuXMLMaxLineLengthExceeded", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
        return 1;
    }
    // A database the console could not take back in one answer would be
    // written all the same and never read out of the device again.
    const std::string tooLarge = DatabaseTooLargeToReadBack(sections);
    if (!tooLarge.empty()) {
        MessageBoxWithInsert("UploadTooLarge", tooLarge, MsgBoxIconWarning | MsgBoxTopmost | MsgBoxNoChoice,
                             MsgBoxOkResult);
        return 1;
    }
    m_outcome = ErrorFrame(0, "OK");
    if (!Begin("Transaction.Upload"))
        return 0;
    std::map<std::string, std::string> blocks;
    for (const auto& [database, text] : sections)
        blocks[database] += text;
    m_uploadCount = 0;
    if (blocks.empty()) {
        MessageBox("UploadImpossible", MsgBoxIconWarning | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
        End();
        return 0;
    }
    m_procedure = Procedure::Upload;
    m_stopAnswered = false;
    m_programStopped = true;
    m_console->Set(kProgramMode, "Stop");
    for (const auto& [database, block] : blocks) {
        m_console->SetConfig(database, "<D>\r\n" + block + "</D>\r\n");
        ++m_uploadCount;
    }
    m_console->Set(kProgramMode, "Run");
    return 0;
}

void ProjectModule::HandleConfigSet(const ErrorFrame& frame)
{
    if (m_procedure != Procedure::Upload)
        return;
    if (frame.ErrNo != 0 && m_outcome.ErrNo == 0)
        m_outcome = frame;
    --m_uploadCount;
}

void ProjectModule::HandleSet(const ErrorFrame& frame)
{
    if (m_procedure == Procedure::Restart) {
        End();
        m_procedure = Procedure::None;
        if (frame.ErrNo == 0)
            m_programStopped = false;
        else
            ShowProgramStopped();
        return;
    }
    if (m_procedure != Procedure::Upload)
        return;
    if (!m_stopAnswered) {
        // The answer to "Stop": a device that did not stop fails the upload.
        m_stopAnswered = true;
        if (frame.ErrNo != 0 && m_outcome.ErrNo == 0)
            m_outcome = frame;
        return;
    }
    if (m_uploadCount > 0)
        return;
    FinishUpload(frame);
}

void ProjectModule::FinishUpload(const ErrorFrame& runAnswer)
{
    End();
    m_procedure = Procedure::None;
    if (runAnswer.ErrNo == 0)
        m_programStopped = false;
    else if (m_outcome.ErrNo == 0)
        m_outcome = runAnswer;
    if (m_outcome.ErrNo != 0) {
        MessageBox("UploadFailed", MsgBoxIconError | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
        if (m_programStopped)
            ShowProgramStopped();
        return;
    }
    m_compatibility = Compatibility::Compatible;
    MessageBox("UploadSuccess", MsgBoxIconInformation | MsgBoxTopmost, MsgBoxOkResult);
    m_console->UploadFinished(m_deviceUser, m_devicePassword);
}

void ProjectModule::RestartProgram()
{
    if (m_console == nullptr || !Connected() || !Begin("Transaction.RestartProgram")) {
        ShowProgramStopped();
        return;
    }
    m_procedure = Procedure::Restart;
    m_console->Set(kProgramMode, "Run");
}

// ---------------------------------------------------------------- failures

void ProjectModule::AbortProcedure(const std::string& failureKey)
{
    const Procedure was = m_procedure;
    End();
    m_procedure = Procedure::None;
    m_downloaded.Clear();
    if (was == Procedure::Disconnect)
        m_quitPending = false;  // the quit waits for a closing that will not come
    if (was == Procedure::Restart) {
        ShowProgramStopped();
    } else {
        if (!failureKey.empty())
            MessageBox(failureKey, MsgBoxNoChoice, MsgBoxOkResult);
        if (was == Procedure::Upload && m_programStopped)
            RestartProgram();
    }
    UpdateTaskStates();
}

void ProjectModule::HandleTransactionFailed(const MLString& title, const ErrorFrame&)
{
    if (!Held())
        return;  // late: the transaction was given up already and has been told
    AbortProcedure(title.GetKey() + ".Failure");
}

void ProjectModule::HandleLoggedIn(const ErrorFrame& frame)
{
    if (frame.ErrNo == 0)
        return;
    const Procedure was = m_procedure;
    if (frame.ErrNo == kAuthentificationRequired || frame.ErrNo == kNoModemConnection) {
        End();
        m_procedure = Procedure::None;
        m_downloaded.Clear();
        if (frame.ErrNo == kAuthentificationRequired) {
            MessageBox("LoginFailureLocal", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
        } else {
            MessageBox("LoginFailureRemote", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
        }
        if (was == Procedure::Upload && m_programStopped)
            ShowProgramStopped();
        if (frame.ErrNo == kAuthentificationRequired && Begin("Transaction.DisconnectLocal")) {
            m_procedure = Procedure::Disconnect;
            m_console->Disconnect();
        }
        UpdateTaskStates();
        return;
    }
    // Any other failed login leaves nothing held: the transaction ends and
    // the user is told, whatever the code.
    if (!Held())
        return;
    const std::string failureKey = HeldTitle() + ".Failure";
    if (was == Procedure::Upload && m_programStopped) {
        End();
        m_procedure = Procedure::None;
        MessageBox(failureKey, MsgBoxNoChoice, MsgBoxOkResult);
        ShowProgramStopped();
        UpdateTaskStates();
        return;
    }
    AbortProcedure(failureKey);
}

// ---------------------------------------------------------------- connection

void ProjectModule::HandleStateChanged(const ZuvoConsoleState& state)
{
    // A link that comes up is a new link, whoever made it and however: the
    // project in that device has not been checked yet.
    const bool wasConnected = Connected();
    m_state = state;
    if (!wasConnected && Connected())
        m_compatibility = Compatibility::Unchecked;
    UpdateTaskStates();
}

void ProjectModule::HandlePortClosed(bool ok, const ErrorFrame&)
{
    End();
    const Procedure was = m_procedure;
    m_procedure = Procedure::None;
    m_downloaded.Clear();
    if ((was == Procedure::Upload || was == Procedure::Restart) && m_programStopped)
        ShowProgramStopped();
    m_compatibility = Compatibility::Unchecked;
    if (!ok) {
        MessageBox("CloseFailed", MsgBoxYesNo | MsgBoxIconQuestion | MsgBoxTopmost, MsgBoxOkResult);
        // A quit waiting for the closing goes on: the line is given up, or
        // the program could never be closed.
        if (m_quitPending) {
            m_quitPending = false;
            ModuleManagerThread::Log("quit: the port could not be closed; the line is given up");
            if (m_manager)
                m_manager->QuitAnswer(true, m_quitNumber);
        }
        return;
    }
    m_state.Apply(kPortClosedEvent);
    UpdateTaskStates();
    if (m_quitPending) {
        m_quitPending = false;  // answered once; a later closing is no quit
        if (m_manager)
            m_manager->QuitAnswer(!m_state.IsLocalConnected(), m_quitNumber);
    }
}

void ProjectModule::HandlePasswordSettings(const Entity& entity)
{
    const FormDef* form = entity.GetFormDef();
    if (form == nullptr || form->Id != "PasswordSettings")
        return;
    m_devicePassword = entity
                           .GetProperty(m_state.IsRemoteConnected() ? "SettingsPasswordRemoteDefault"
                                                                    : "SettingsPasswordLocalDefault")
                           .GetValue();
}
