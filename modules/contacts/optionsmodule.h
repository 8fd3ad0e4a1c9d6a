// The options module: SMS provider definitions and incoming SMS centres.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include "framework/projectuser.h"
#include "modules/interfaces/optionsmoduleif.h"

class OptionsModule : public ProjectUser, public OptionsModuleIf {
public:
    OptionsModule();
    ~OptionsModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int MergeProjectSmsProviders(ZuXMLProject&) override { return 0; }
};
