/*
 * Answers the module's fixed display name and its version text.
 */
#include <Korvane/Mods/Inet/ModuleExports.h>

const char* GetKorvaneModuleName()
{
    return "Korvane Inet Module";
}

const char* GetKorvaneModuleVersion()
{
    return KORMODINET_VERSION;
}
