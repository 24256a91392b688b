// Classes that user code defines, implementing interfaces that plugins call
// (user_classes.cpp).
#ifndef HOST_USER_CLASSES_H
#define HOST_USER_CLASSES_H

#include "host/host.h"

namespace host {

class Engine;

// A class of user code and its method closures (user_classes.cpp).
struct UserClassStorage;
struct UserClassStorageDeleter {
    void operator()(UserClassStorage* storage) const;
};

// Registers a class of user code (user_classes.cpp); throws UsageError when
// registration refuses it.
void DefineUserClass(Engine& runtime, const Host::UserClass& definition);

}  // namespace host

#endif
