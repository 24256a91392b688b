// The host services that deliverables reach by name (services.cpp).
#ifndef HOST_SERVICES_H
#define HOST_SERVICES_H

#include <string>

namespace host {

// The resolver handed to REALPluginMain.
void* HostResolver(const char* serviceName);

// The routine of a host service by name, or null.
void* LookupService(const std::string& name);

}  // namespace host

#endif
