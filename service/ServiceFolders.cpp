/*
 * Prepares the private folder of the service and the key file inside it. PrepareServiceFolder
 * comes first, since LoadOrCreateStorageKey expects its folder to exist; both report failure by
 * throwing.
 */
#include "ServiceFolders.h"

#include <Korvane/Platform/Files.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KorvaneService {

namespace {

const std::size_t kKeySize = 32;

[[noreturn]] void Fail(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

void MakeFolder(const std::string& folder, mode_t mode)
{
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        Fail("could not create " + folder, errno);
}

} // namespace

std::string PrepareServiceFolder(const std::string& dataFolder)
{
    // The search starts at 1 to pass over the root slash: "/var/lib/x" makes "/var" and "/var/lib"
    // here and the full path after the loop.
    for (std::string::size_type end = dataFolder.find('/', 1); end != std::string::npos;
         end = dataFolder.find('/', end + 1))
        MakeFolder(dataFolder.substr(0, end), 0755);
    MakeFolder(dataFolder, 0755);
    const std::string folder = dataFolder + "/Korvane";
    MakeFolder(folder, 0700);
    struct stat status;
    // MakeFolder accepts whatever already has this name. lstat does not follow a symbolic link, so
    // a link fails the folder test below.
    if (lstat(folder.c_str(), &status) != 0)
        Fail("could not read " + folder, errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid())
        throw std::runtime_error(folder + " is not a folder of this user");
    // A folder that existed before keeps its old mode through mkdir, so the mode is set again.
    if (const int error = Korvane::Platform::SetFolderMode(folder, 0700))
        Fail("could not protect " + folder, error);
    return folder;
}

std::vector<unsigned char> LoadOrCreateStorageKey(const std::string& serviceFolder)
{
    const std::string path = serviceFolder + "/StorageKey";
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::vector<unsigned char> key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file of the wrong size is reported and not replaced, because a new key could not open
        // what the old one protects.
        if (key.size() != kKeySize)
            throw std::runtime_error(path + " is damaged: it must hold " + std::to_string(kKeySize) + " bytes");
        return key;
    }
    std::vector<unsigned char> key(kKeySize);
    if (getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size()))
        Fail("could not make the storage key", errno);
    if (const int error = Korvane::Platform::ReplaceFileAtomically(path, std::string(key.begin(), key.end()), 0600))
        Fail("could not write " + path, error);
    return key;
}

} // namespace KorvaneService
