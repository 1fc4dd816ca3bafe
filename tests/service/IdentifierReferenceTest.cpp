#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>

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

// The keys a module's sources read with the shared parameter reader: the first wide literal of each call.
std::set<std::string> ParameterKeysIn(const std::string& folder)
{
    static const std::regex call(R"re(ReadParameter\([^;]*?L"(\w+)")re");
    std::set<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
            const std::set<std::string> found = AllMatches(ReadText(entry.path().string()), call);
            keys.insert(found.begin(), found.end());
        }
    }
    return keys;
}

} // namespace

// The user's reference names every scheme, parameter, listener, filter and service of every module this
// build makes. Names come from where the modules factory and the modules declare them, so a module that is
// added is checked as soon as it is built: its entry in the factory's table gives its names, its folder
// (modules/<name> for libKorMod<Name>.so) its parameter keys.
TEST(IdentifierReference, NamesEverythingTheBuiltModulesRead)
{
    const std::string reference = ReadText(kSource + "/docs/identifiers.md");
    ASSERT_FALSE(reference.empty());
    const std::string factory = ReadText(kSource + "/core/model/ModulesFactory.cpp");
    const std::string binaries = Korvane::Platform::GetExecutableFolder();

    static const std::regex address(R"re(EXPORT_ADDRESS,\s*L"([^"]+)")re");
    static const std::regex named(R"re(EXPORT_(?:LISTENER|SERVICE),\s*L"([^"]+)")re");
    static const std::regex filter(R"re(EXPORT_FILTER,\s*(\w+))re");
    std::set<std::string> modules;
    static const std::string kEntry = "{\"libKorMod";
    for (std::string::size_type at = factory.find(kEntry); at != std::string::npos;) {
        const std::string::size_type next = factory.find(kEntry, at + 1);
        const std::string entry = factory.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        const std::string name = entry.substr(kEntry.size(), entry.find(".so") - kEntry.size());
        if (access((binaries + "/libKorMod" + name + ".so").c_str(), F_OK) != 0)
            continue;  // not built (yet)
        SCOPED_TRACE("libKorMod" + name + ".so");
        modules.insert(name);
        for (const std::string& scheme : AllMatches(entry, address))
            EXPECT_NE(reference.find("`" + scheme + "://"), std::string::npos) << "scheme " << scheme;
        for (const std::string& listener : AllMatches(entry, named))
            EXPECT_NE(reference.find("`" + listener + "`"), std::string::npos) << listener;
        for (const std::string& constant : AllMatches(entry, filter)) {
            const std::regex definition(constant + R"re(\[\]\s*=\s*L"([^"]+)")re");
            for (const std::string& filterName : AllMatches(factory, definition))
                EXPECT_NE(reference.find("`" + filterName + "`"), std::string::npos) << filterName;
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

    for (const std::string& listener : AllMatches(factory, std::regex(R"re(listenerFactories\[L"([^"]+)"\])re")))
        EXPECT_NE(reference.find("`" + listener + "`"), std::string::npos) << listener;
}
