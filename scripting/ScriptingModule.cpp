// The module's entry points: Scripting.Dictionary and Scripting.FileSystemObject.
#include "platform/com/Module.h"
#include "scripting/Dictionary.h"
#include "scripting/FileSystem.h"

namespace {

// Builds the class table and description on the first call only; as function-local statics both
// live until the program ends, so the description's pointer into the table stays valid.
const ModuleDescription& DescribeModule()
{
    static const ClassEntry classes[] = {
        {&Dictionary_CoClass, &scripting::Dictionary::CreateInstance},
        {&FileSystemObject_CoClass, &scripting::FileSystem::CreateInstance},
    };
    static const ModuleDescription description{&TsScripting_TypeLib, classes, std::size(classes), &ThisModule()};
    return description;
}

} // namespace

TS_DEFINE_MODULE(DescribeModule)
