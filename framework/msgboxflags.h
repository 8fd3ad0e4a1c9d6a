// The flags and answers of every message box: the platform's buttons and
// icons plus one flag of our own. Modules pass them through UserInterfaceIf;
// the message box of the shell reads them.
#pragma once

// Flags: the platform's message-box flags plus one of our own.
enum MsgBoxFlag : unsigned {
    MsgBoxOk = 0x0,
    MsgBoxOkCancel = 0x1,
    MsgBoxYesNoCancel = 0x3,
    MsgBoxYesNo = 0x4,
    MsgBoxButtonMask = 0xF,
    MsgBoxIconError = 0x10,
    MsgBoxIconQuestion = 0x20,
    MsgBoxIconWarning = 0x30,
    MsgBoxIconInformation = 0x40,
    MsgBoxIconMask = 0xF0,
    MsgBoxTopmost = 0x40000,
    // The user cannot silence the box: no check box, no stored answer. Set
    // when the top four bits are exactly 0001.
    MsgBoxNoChoice = 0x10000000,
    MsgBoxNoChoiceMask = 0xF0000000,
};

// Results: the id of the pressed button. Escape gives MsgBoxCancelResult.
enum MsgBoxResult : unsigned {
    MsgBoxOkResult = 1,
    MsgBoxCancelResult = 2,
    MsgBoxYesResult = 6,
    MsgBoxNoResult = 7,
};
