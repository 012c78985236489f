#include "processor/EmbeddedResources.h"

namespace EmbeddedResources
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    return EmbeddedResourcesData::getNamedResource (resourceNameUTF8, dataSizeInBytes);
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    // The generated lookup compares with strcmp and would crash on null.
    if (resourceNameUTF8 == nullptr)
        return nullptr;

    return EmbeddedResourcesData::getNamedResourceOriginalFilename (resourceNameUTF8);
}
} // namespace EmbeddedResources
