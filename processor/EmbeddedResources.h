#pragma once

// The resources compiled into the plug-in: per resource a data constant and a
// size constant named after it, the lists of resource names and file names,
// their count, and two lookups by resource name.
#include "EmbeddedResourcesData.h"

namespace EmbeddedResources
{
using namespace EmbeddedResourcesData;

// The resource's data and byte count; null and 0 for a name that is not a
// resource name (null and the empty name included).
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

// The file name the resource was compiled from; null for a name that is not
// a resource name, and for null.
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace EmbeddedResources
