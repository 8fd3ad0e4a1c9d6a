// The simple alarm module: reports input changes to one contact.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include "framework/projectuser.h"

class EasyAlarmModule : public ProjectUser {
public:
    EasyAlarmModule();
    ~EasyAlarmModule() override;
};
