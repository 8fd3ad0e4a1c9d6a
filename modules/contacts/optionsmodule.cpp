#include "modules/contacts/optionsmodule.h"

OptionsModule::OptionsModule() = default;

OptionsModule::~OptionsModule() = default;
