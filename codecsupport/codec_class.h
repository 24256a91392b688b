// What every codec class declares alike: its class record, built from its
// tables, and a ProgressHandler property kept in a field of its record.
#ifndef CODECSUPPORT_CODEC_CLASS_H
#define CODECSUPPORT_CODEC_CLASS_H

#include <cstddef>

#include "codecsupport/codec_common.h"

// The class record of an importer or exporter: console-safe members, one
// constant ("Version = 10.5"), its ErrorValues (and other) enums, and the
// interfaces it implements, as the text of its interface list.
template <size_t Properties, size_t Methods, size_t Enums, size_t Constants>
REALclassDefinition CodecClass(const char* name, size_t dataSize, void (*initializer)(REALobject),
                               void (*destructor)(REALobject), const REALproperty (&properties)[Properties],
                               const REALmethodDefinition (&methods)[Methods], const REALenumDefinition (&enums)[Enums],
                               const REALconstantDefinition (&constants)[Constants], const char* interfaces) {
    return REALclassDefinition{
        .version = kREALPluginInterfaceVersion,
        .name = name,
        .dataSize = dataSize,
        .initializer = initializer,
        .destructor = destructor,
        .properties = properties,
        .propertyCount = Properties,
        .methods = methods,
        .methodCount = Methods,
        .enums = enums,
        .enumCount = Enums,
        .constants = constants,
        .constantCount = Constants,
        .interfaces = interfaces,
    };
}

// The getter and setter of a ProgressHandler property kept in the field
// `Field` of the record `Record(self)` answers: the getter hands out the
// handler with one more lock, the setter keeps the new one (Nil allowed) and
// lets the old one go.
template <auto Record, auto Field>
REALobject KeptHandlerGetter(REALobject self, intptr_t) {
    REALobject handler = Record(self)->*Field;
    if (handler != nullptr) REALLockObject(handler);
    return handler;
}

template <auto Record, auto Field>
void KeptHandlerSetter(REALobject self, intptr_t, REALobject handler) {
    StoreProgressHandler(&(Record(self)->*Field), handler);
}

#endif
