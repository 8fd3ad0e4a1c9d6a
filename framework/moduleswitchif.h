// The module switch bar as the main view drives it, and what the bar tells
// the main view. Calls are posted and return the hand-over result: 0, or 1
// when they could not be delivered.
#pragma once

class ModuleSwitchIf {
public:
    virtual ~ModuleSwitchIf() = default;
    // Marks that module's cell as the current one (none for an unknown id).
    virtual int SelectModule(int moduleId) = 0;
    virtual int ShowModule(int moduleId, bool visible) = 0;
    // The badge with the number of invalid values (0: none).
    virtual int SetInvalidCount(int moduleId, int count) = 0;
};

class ModuleSwitchUserIf {
public:
    virtual ~ModuleSwitchUserIf() = default;
    // The user clicked the cell of another module.
    virtual int OnModuleClicked(int moduleId) = 0;
};
