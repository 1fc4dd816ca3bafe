// A module with one export, for the loading tests.
extern "C" __attribute__((visibility("default"))) int KorTestModuleAnswer()
{
    return 42;
}
