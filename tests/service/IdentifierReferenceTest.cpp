#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <dlfcn.h>

namespace {

const std::string kSource = KORVANE_SOURCE_DIR;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> AllMatches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match)
        found.insert((*match)[1]);
    return found;
}

// Every first group of the pattern in the C++ sources below the folder.
std::set<std::string> MatchesInSources(const std::string& folder, const std::regex& pattern)
{
    std::set<std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
            const std::set<std::string> found = AllMatches(ReadText(entry.path().string()), pattern);
            all.insert(found.begin(), found.end());
        }
    }
    return all;
}

// The keys a module's sources read with the shared parameter reader: the first wide literal of each call.
std::set<std::string> ParameterKeysIn(const std::string& folder)
{
    static const std::regex call(R"re(ReadParameter\([^;]*?L"(\w+)")re");
    return MatchesInSources(folder, call);
}

} // namespace

// The user's reference names every scheme, parameter, listener, filter and service of every module this
// build makes. Names come from where the modules factory and the modules declare them, so a module that is
// added is checked as soon as it is built and exports them: its entry in the factory's table gives its
// names, its folder (modules/<name> for libKorMod<Name>.so) its parameter keys.
TEST(IdentifierReference, NamesEverythingTheBuiltModulesRead)
{
    const std::string reference = ReadText(kSource + "/docs/identifiers.md");
    ASSERT_FALSE(reference.empty());
    const std::string factory = ReadText(kSource + "/core/model/ModulesFactory.cpp");
    const std::string binaries = Korvane::Platform::GetExecutableFolder();

    // {"symbol", EXPORT_KIND, L"name"} or {"symbol", EXPORT_KIND, constantHoldingTheName}
    static const std::regex exported(R"re(\{"(\w+)",\s*EXPORT_(\w+),\s*(?:L"([^"]+)"|(\w+))\})re");
    std::set<std::string> modules;
    static const std::string kEntry = "{\"libKorMod";
    for (std::string::size_type at = factory.find(kEntry); at != std::string::npos;) {
        const std::string::size_type next = factory.find(kEntry, at + 1);
        const std::string entry = factory.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        const std::string name = entry.substr(kEntry.size(), entry.find(".so") - kEntry.size());
        void* module = dlopen((binaries + "/libKorMod" + name + ".so").c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr)
            continue;  // not built (yet)
        SCOPED_TRACE("libKorMod" + name + ".so");
        modules.insert(name);
        for (std::sregex_iterator match(entry.begin(), entry.end(), exported), end; match != end; ++match) {
            if (dlsym(module, (*match)[1].str().c_str()) == nullptr)
                continue;  // listed for a later version of the module
            std::string exportName = (*match)[3];
            if (exportName.empty()) {
                const std::regex definition((*match)[4].str() + R"re(\[\]\s*=\s*L"([^"]+)")re");
                const std::set<std::string> defined = AllMatches(factory, definition);
                ASSERT_EQ(defined.size(), 1u) << (*match)[4];
                exportName = *defined.begin();
            }
            const std::string written = (*match)[2] == "ADDRESS" ? "`" + exportName + "://" : "`" + exportName + "`";
            EXPECT_NE(reference.find(written), std::string::npos) << written;
        }
        std::string folder = name;
        for (char& c : folder)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::set<std::string> keys = ParameterKeysIn(kSource + "/modules/" + folder);
        for (const std::string& key : keys)
            EXPECT_NE(reference.find("`" + key + "=`"), std::string::npos) << "parameter " << key;
    }
    EXPECT_TRUE(modules.count("Inet") == 1 && modules.count("Pipe") == 1 && modules.count("Serial") == 1)
        << "the table of the modules factory was not understood";
    EXPECT_GE(ParameterKeysIn(kSource + "/modules/inet").size(), 4u) << "the parameter reader was not found";

    // The core's own listeners register themselves with the factory.
    const std::set<std::string> builtIn =
        MatchesInSources(kSource + "/core", std::regex(R"re(RegisterListenerFactory\(L"([^"]+)")re"));
    EXPECT_FALSE(builtIn.empty()) << "the core's listeners were not found";
    for (const std::string& listener : builtIn)
        EXPECT_NE(reference.find("`" + listener + "`"), std::string::npos) << listener;
}
