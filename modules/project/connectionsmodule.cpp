#include "modules/project/connectionsmodule.h"

ConnectionsModule::ConnectionsModule() = default;

ConnectionsModule::~ConnectionsModule() = default;
