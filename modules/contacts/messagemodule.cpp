#include "modules/contacts/messagemodule.h"

MessageModule::MessageModule() = default;

MessageModule::~MessageModule() = default;
