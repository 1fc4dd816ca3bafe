#pragma once

#include <Korvane/Exceptions.h>
#include <Korvane/String.h>

#include <boost/format.hpp>

#include <cerrno>
#include <dlfcn.h>
#include <string>

namespace Korvane {
namespace Helpers {

// The file a module of that name loads from: the core library's folder first, then each folder of
// KORVANE_MODULE_PATH; the bare name when none holds it.
KORVANE_API std::string LocateModule(const std::string& fileName);

// A loaded shared library: loaded by the constructor (every symbol bound at once, so a missing one fails
// here and not at its first call), unloaded by the destructor.
// Narrow texts in the locale's character set, as the loader gives them.
inline std::wstring DllText(const std::string& ansi)
{
    return ConvertString(ansi.c_str()).GetCStr();
}

class Dll
{
public:
    class DllLoadException : public DllException
    {
    public:
        DllLoadException(const std::string& fileName, const std::string& message, int code)
            : DllException((boost::wformat(L"Failed to load DLL file \"%1%\" (%2%, %3%).") % DllText(fileName) %
                            DllText(message) % code)
                               .str()
                               .c_str())
        {
        }
    };

    class DllFuncException : public DllException
    {
    public:
        DllFuncException(const std::string& fileName, const std::string& functionName, const std::string& message,
                         int code)
            : DllException((boost::wformat(L"Failed to find function \"%2%\" in DLL \"%1%\" (%3%, %4%).") %
                            DllText(fileName) % DllText(functionName) % DllText(message) % code)
                               .str()
                               .c_str())
        {
        }
    };

    // A library kept loaded is never unmapped, not even by the destructor: endpoint modules are, since an
    // object a module made may outlive every holder of its library.
    explicit Dll(const std::string& fileName, bool keepLoaded = false) : m_fileName(fileName), m_handle(nullptr)
    {
        errno = 0;
        m_handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | (keepLoaded ? RTLD_NODELETE : 0));
        if (m_handle == nullptr) {
            const int code = errno;
            const char* message = ::dlerror();
            throw DllLoadException(m_fileName, message != nullptr ? message : "", code);
        }
    }

    ~Dll() { ::dlclose(m_handle); }

    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    void* GetFunction(const std::string& functionName) const
    {
        ::dlerror();
        errno = 0;
        void* function = ::dlsym(m_handle, functionName.c_str());
        if (function == nullptr) {
            const int code = errno;
            const char* message = ::dlerror();
            throw DllFuncException(m_fileName, functionName, message != nullptr ? message : "", code);
        }
        return function;
    }

private:
    std::string m_fileName;
    void* m_handle;
};

} // namespace Helpers
} // namespace Korvane
