/*
 * Builds the step lists by which the module answers console results and user tasks; nothing is
 * carried out here and no state is kept. The module passes in a request with its verdict, a flag
 * or a title key, and runs the returned steps from front to back. The order inside a plan is
 * therefore its logic: Begin and Confirm may end the run, so what stands before them happens
 * regardless and what stands after them depends on their outcome.
 */
#include "modules/device/devicesteps.h"

namespace {

constexpr const char* kDisconnectLocal = "Transaction.DisconnectLocal";

// An error the user must see: error icon, on top, never switched off.
constexpr unsigned kRefusal = MsgBoxNoChoice | MsgBoxTopmost | MsgBoxIconError;
// A warning the user may switch off.
constexpr unsigned kWarning = MsgBoxTopmost | MsgBoxIconError;
// A question whose answer the user may keep.
constexpr unsigned kQuestion = MsgBoxTopmost | MsgBoxIconQuestion | MsgBoxYesNo;
// A reset is always confirmed.
constexpr unsigned kResetQuestion = MsgBoxNoChoice | MsgBoxIconWarning | MsgBoxYesNo;

// Arguments left out stay at the defaults DeviceStep itself declares. That matters because
// operator== compares every field, so two plans are equal only if the idle fields agree as well.
DeviceStep Step(DeviceStep::Kind kind, std::string key = std::string(), unsigned flags = 0,
                int defaultAnswer = MsgBoxOkResult)
{
    DeviceStep s;
    s.kind = kind;
    s.key = std::move(key);
    s.flags = flags;
    s.defaultAnswer = defaultAnswer;
    return s;
}

}  // namespace

const char* SystemRequestTitle(SystemRequest request)
{
    return request == SystemRequest::Poll ? "Transaction.PollModemStatus" : "Transaction.GetSystemConfiguration";
}

std::vector<DeviceStep> PlanSystemRequest(SystemRequest request)
{
    return {Step(DeviceStep::Begin, SystemRequestTitle(request)), Step(DeviceStep::Get)};
}

// The order of the tests is the priority of the verdicts. A refused login, a missing system tree
// and an unreadable answer are settled before the request is looked at, so they hold for a poll
// too; firmware and product verdicts reach only a configuration request.
std::vector<DeviceStep> PlanSystemAnswer(SystemRequest request, const SystemAnswerVerdict& verdict)
{
    using V = SystemAnswerVerdict;
    std::vector<DeviceStep> plan = {Step(DeviceStep::EndTransaction)};
    // The box stands before Begin, so the user learns of the refusal even when a busy console ends
    // the plan there.
    auto refuse = [&](const char* box) {
        plan.push_back(Step(DeviceStep::Box, box, kRefusal));
        plan.push_back(Step(DeviceStep::Begin, kDisconnectLocal));
        plan.push_back(Step(DeviceStep::Disconnect));
    };
    switch (verdict.step) {
    case V::LoginRefused:
        plan.push_back(Step(DeviceStep::Begin, kDisconnectLocal));
        plan.push_back(Step(DeviceStep::ClosePort));
        plan.push_back(Step(DeviceStep::Box, "LoginFailure", kRefusal));
        return plan;
    case V::NoSystemTree:
        return plan;
    case V::Unreadable:
        // A garbled answer is a failed request, told like a time-out.
        plan.push_back(Step(DeviceStep::Box, std::string(SystemRequestTitle(request)) + ".Failure", MsgBoxNoChoice));
        plan.push_back(Step(DeviceStep::UpdateTasks));
        return plan;
    default:
        break;
    }
    if (request == SystemRequest::Poll) {
        plan.push_back(Step(DeviceStep::ShowProperties));
        return plan;
    }
    if (verdict.step == V::FirmwareRefused) {
        refuse("ProjectFirmwareVersion");
        return plan;
    }
    // The warning comes on top of the verdict, not instead of it: newer firmware with AskMerge
    // gives EndTransaction, the warning box, AskMerge. No Accept follows in that plan, since the
    // merge step goes on to it by itself after a Yes.
    if (verdict.firmwareNewer)
        plan.push_back(Step(DeviceStep::Box, "ProjectFirmwareVersionGreater", kWarning));
    switch (verdict.step) {
    case V::ProductRefused:
        refuse("ProductNotSupported");
        break;
    case V::AskMerge:
        plan.push_back(Step(DeviceStep::AskMerge, "ProjectConnectProjectMerge", kQuestion));
        break;
    default:
        plan.push_back(Step(DeviceStep::Accept));
        break;
    }
    return plan;
}

std::vector<DeviceStep> PlanReset(bool factory)
{
    return {Step(DeviceStep::Confirm, factory ? "FactoryReset" : "ModemReset", kResetQuestion),
            Step(DeviceStep::Begin, factory ? "Transaction.FactoryReset" : "Transaction.Reset"),
            Step(DeviceStep::Reset, factory ? "Factory" : "Keep")};
}

// The second transaction is still open when this plan is through; PlanPortClosed and
// PlanTransactionFailed both start with the step that ends it.
std::vector<DeviceStep> PlanResetAnswer()
{
    return {Step(DeviceStep::EndTransaction), Step(DeviceStep::Begin, kDisconnectLocal), Step(DeviceStep::Disconnect)};
}

std::vector<DeviceStep> PlanRemoteDisconnected() { return {Step(DeviceStep::ClosePort)}; }

std::vector<DeviceStep> PlanPortClosed(bool ok)
{
    std::vector<DeviceStep> plan = {Step(DeviceStep::EndTransaction)};
    // A failure is no question: OK with an error icon.
    if (!ok)
        plan.push_back(Step(DeviceStep::Box, "CloseFailed", MsgBoxTopmost | MsgBoxIconError | MsgBoxOk));
    return plan;
}

// The title key doubles as the stem of the box key: "Transaction.Reset" leads to the box
// "Transaction.Reset.Failure", so a new transaction title needs a text under both keys. The
// Unreadable case of PlanSystemAnswer yields the same three steps and has to stay in line with
// this plan.
std::vector<DeviceStep> PlanTransactionFailed(const std::string& titleKey)
{
    return {Step(DeviceStep::EndTransaction), Step(DeviceStep::Box, titleKey + ".Failure", MsgBoxNoChoice),
            Step(DeviceStep::UpdateTasks)};
}
