// The reader and writer interfaces that importer and exporter classes of the
// codec deliverables implement.
#ifndef CORE_BITMAP_IO_INTERFACES_H
#define CORE_BITMAP_IO_INTERFACES_H

#include "glue/plugin_api.h"

extern REALinterfaceDefinition IRawBitmapWriterInterface;
extern REALinterfaceDefinition IRawBitmapWriterV2Interface;
extern REALinterfaceDefinition IRawBitmapReaderInterface;
extern REALinterfaceDefinition IRawBitmapReaderV2Interface;

#endif
