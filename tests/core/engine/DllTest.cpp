/*
 * Exercises the Dll wrapper and LocateModule on real shared libraries: finding a module, calling
 * its export, the text of load and lookup failures, and unloading. The expected messages embed the
 * dynamic loader's own wording, so they depend on the platform's loader. The last test checks the
 * process's descriptor limit instead.
 */
#include <Korvane/Dll.h>

#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/resource.h>
#include <typeinfo>

namespace {

using Korvane::Helpers::Dll;
using Korvane::Helpers::LocateModule;

typedef int (*AnswerFunction)();

// Returns the message of the failed load, or an empty string if the file loads. On the way it
// checks that Clone keeps both the dynamic type and the text.
std::wstring LoadFailure(const std::string& fileName)
{
    try {
        Dll dll(fileName);
    } catch (const Korvane::DllException& exception) {
        EXPECT_TRUE(typeid(*exception.Clone()) == typeid(Korvane::DllException));
        EXPECT_EQ(std::wstring(exception.GetWhat()), exception.Clone()->GetWhat());
        return exception.GetWhat();
    }
    return L"";
}

TEST(Dll, LoadsFromTheCoreFolderAndTheModulePath)
{
    const std::string beside = LocateModule("libKorTestModule.so");
    // LocateModule gives back the bare name when it finds nothing, so a different result means
    // that the module was found.
    EXPECT_NE("libKorTestModule.so", beside);
    Dll first(beside);
    EXPECT_EQ(42, reinterpret_cast<AnswerFunction>(first.GetFunction("KorTestModuleAnswer"))());

    const std::string modules = beside.substr(0, beside.rfind('/')) + "/test-modules";
    // Without the variable the module is not found. The path set next starts with a relative
    // entry, which must not keep the second entry from being searched.
    EXPECT_EQ("libKorTestPathModule.so", LocateModule("libKorTestPathModule.so"));
    ::setenv("KORVANE_MODULE_PATH", ("relative:" + modules).c_str(), 1);
    const std::string onPath = LocateModule("libKorTestPathModule.so");
    ::unsetenv("KORVANE_MODULE_PATH");
    EXPECT_EQ(modules + "/libKorTestPathModule.so", onPath);
    Dll second(onPath);
    EXPECT_EQ(42, reinterpret_cast<AnswerFunction>(second.GetFunction("KorTestModuleAnswer"))());
}

TEST(Dll, MissingFileGivesTheLoaderText)
{
    const std::wstring text = LoadFailure("libNope.so");
    EXPECT_TRUE(boost::starts_with(text, L"Failed to load DLL file \"libNope.so\" (libNope.so: cannot open shared object"))
        << text;
    EXPECT_TRUE(boost::ends_with(text, L").")) << text;
}

TEST(Dll, MissingExportNamesTheExportThenTheLibrary)
{
    const std::string path = LocateModule("libKorTestModule.so");
    Dll dll(path);
    try {
        dll.GetFunction("NoSuchExport");
        FAIL();
    } catch (const Korvane::DllException& exception) {
        const std::wstring text = exception.GetWhat();
        const std::wstring start = L"Failed to find function \"NoSuchExport\" in DLL \"" +
                                   std::wstring(path.begin(), path.end()) + L"\" (";
        EXPECT_TRUE(boost::starts_with(text, start)) << text;
        EXPECT_NE(std::wstring::npos, text.find(L"undefined symbol: NoSuchExport")) << text;
        EXPECT_TRUE(boost::ends_with(text, L").")) << text;
    }
}

TEST(Dll, DestructorUnloads)
{
    const std::string path = LocateModule("libKorTestModule.so");
    {
        Dll dll(path);
        // RTLD_NOLOAD yields a handle only if the library is already loaded, but that handle
        // counts as a reference. Without the dlclose below, the library would stay loaded after
        // the Dll is destroyed and the last check would fail.
        void* loaded = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, loaded);
        ::dlclose(loaded);
    }
    EXPECT_EQ(nullptr, ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

// The test does not raise the limit itself, so the soft limit must already equal the hard one when
// it runs.
TEST(LibraryEntry, RaisesTheDescriptorLimitToTheHardOne)
{
    rlimit limit{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
    EXPECT_EQ(limit.rlim_max, limit.rlim_cur);
}

} // namespace
