/*
 * Dumps the blocks of one connection to a file, each framed by a begin line with time and size and
 * by an end line. The constructor settles folder and name, creates the file and writes a header;
 * each block is then appended as it passes. The descriptor carries the whole state: at -1 nothing
 * is written, and blocks are still sent on. Set-up and block write failures go to the system log
 * and don't stop the traffic.
 */
#include "engine/TrafficLogger.h"

#include "foundation/LocalTimeStamp.h"
#include "model/ModulesFactory.h"

#include <Korvane/Connection.h>
#include <Korvane/Error.h>
#include <Korvane/Log.h>
#include <Korvane/Rules.h>

#include <Korvane/Platform/TextCodec.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Korvane {

namespace {

// Where a rule that names no folder dumps: relative, so below the working folder, which the host service
// sets to its data folder like every relative dump folder.
const char kDefaultDumpFolder[] = "Dumps";

const char kPacketEnd[] = "\r\n-- Packet end -------------------------------------------------------------\r\n\r\n";

// The rule UUID becomes part of a file name: anything but the 8-4-4-4-12 hexadecimal form could be a path.
bool IsUuidText(const std::string& text)
{
    // 32 digits and 4 hyphens; the hyphens stand at offsets 8, 13, 18 and 23.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string SystemErrorText(int code)
{
    return ConvertString(Error(code).GetString()).GetCStr();
}

// Creates the folder and its missing parents; new folders are the owner's only (dumps hold traffic).
int CreateFolders(const std::string& folder)
{
    // The search starts at 1 so that a leading slash does not yield an empty part: "/a/b" makes
    // "/a", then "/a/b". A name without a slash is made in a single step.
    for (std::string::size_type end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (end == std::string::npos)
            break;
    }
    // EEXIST was accepted above even if the existing entry is a plain file, so the final path is
    // checked to be a folder.
    struct stat status;
    if (!folder.empty() && (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
        return ENOTDIR;
    return 0;
}

// Writes every part in order, going on after interruptions and short writes. It changes the
// caller's array as it advances; on false, errno tells the cause.
bool WriteAll(int file, iovec* parts, int count)
{
    while (count > 0) {
        ssize_t written = writev(file, parts, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Parts written in full are dropped and the next one is cut. With parts of 10 and 5 bytes
        // and 12 written, the first goes and the second keeps its last 3 bytes.
        while (count > 0 && static_cast<std::size_t>(written) >= parts->iov_len) {
            written -= static_cast<ssize_t>(parts->iov_len);
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + written;
            parts->iov_len -= static_cast<std::size_t>(written);
        }
    }
    return true;
}

bool WriteText(int file, const std::string& text)
{
    iovec part{const_cast<char*>(text.data()), text.size()};
    return WriteAll(file, &part, 1);
}

// A name taken by an earlier run in the same second gets a numbered suffix instead of being truncated.
int OpenNewDump(const std::string& stem)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + ".dump";
        // O_EXCL makes an existing name fail with EEXIST, which alone leads to another attempt:
        // after the plain name come "-1" to "-99". Other errors return at once.
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

// Each early return leaves the descriptor at -1, which turns the listener into a mere
// pass-through.
TrafficLogger::TrafficLogger(const TunnelRule& rule, const Connection& connection,
                             const RuleEndpoint::ListenerInfo& listener)
    : m_file(-1)
{
    Singletons::LogPolicy& log = GetLog();
    const std::string uuid = ConvertString(rule.GetUuid()).GetCStr();
    const LocalTimeStamp started = ReadLocalTimeStamp();
    const std::tm& t = started.local;
    // tm_year counts from 1900 and tm_mon from 0. Numbers are not padded: 5 March 2024, 07:08:09
    // gives "202435789".
    const std::string name = uuid + "_" + std::to_string(t.tm_year + 1900) + std::to_string(t.tm_mon + 1) +
                             std::to_string(t.tm_mday) + std::to_string(t.tm_hour) + std::to_string(t.tm_min) +
                             std::to_string(t.tm_sec) + "_" + std::to_string(connection.GetInstanceId());
    std::string folder;
    try {
        folder = Platform::WidePathToNative(listener.param.GetCStr());
    } catch (const std::exception& e) {
        log.AppendSystemError("Could not open file \"" + name + "\" for packets dumping: \"" + e.what() + "\".");
        return;
    }
    // An empty folder must be replaced before `folder.back()` is called below.
    if (folder.empty())
        folder = kDefaultDumpFolder;
    const std::string stem = folder + (folder.back() == '/' ? "" : "/") + name;
    // Checked before any folder or file is created, so a rejected UUID leaves nothing on disk.
    if (!IsUuidText(uuid)) {
        log.AppendSystemError("Could not open file \"" + stem + ".dump\" for packets dumping: \"" +
                              "the rule UUID is not a UUID\".");
        return;
    }
    if (const int error = CreateFolders(folder)) {
        log.AppendSystemError("Could not open file \"" + stem + ".dump\" for packets dumping: \"" +
                              SystemErrorText(error) + "\".");
        return;
    }
    m_file = OpenNewDump(stem);
    if (m_file < 0) {
        log.AppendSystemError("Could not open file \"" + stem + ".dump\" for packets dumping.");
        return;
    }
    WriteText(m_file, "Packets dump-file: rule \"" + uuid + "\", connection \"" +
                          std::to_string(connection.GetInstanceId()) + "\", started at " + started.text + ".\r\n\r\n");
}

TrafficLogger::~TrafficLogger()
{
    if (m_file >= 0)
        close(m_file);
}

DataTransferCommand TrafficLogger::OnNewMessageBlock(MessageBlock& block)
{
    if (m_file < 0)
        return DATA_TRANSFER_COMMAND_SEND;
    // Room for the 20 digits of the largest 64-bit size and the terminator; shorter sizes are
    // padded on the left to 16 characters.
    char size[24];
    std::snprintf(size, sizeof(size), "%16zu", block.GetUnreadDataSize());
    const std::string begin = "-- Packet begin -- " + ReadLocalTimeStamp().text + " -- " + size + " bytes --\r\n";
    // One gathered write takes the block's bytes from where they lie, without copying them. The
    // end line's size leaves out its terminating null.
    iovec parts[] = {{const_cast<char*>(begin.data()), begin.size()},
                     {const_cast<char*>(block.GetData()), block.GetUnreadDataSize()},
                     {const_cast<char*>(kPacketEnd), sizeof(kPacketEnd) - 1}};
    // Written straight to the file, so the dump is complete up to the last block whatever happens next.
    if (!WriteAll(m_file, parts, 3)) {
        // The error text is made before the close, which could change errno. With the descriptor
        // then at -1, the failure is logged once and later blocks skip the dump.
        GetLog().AppendSystemError("Could not write packets dump: \"" + SystemErrorText(errno) + "\".");
        close(m_file);
        m_file = -1;
    }
    return DATA_TRANSFER_COMMAND_SEND;
}

// Returns a listener even when its dump could not be opened, since the constructor logs that
// instead of throwing.
SharedPtr<PreListener> CreateTrafficLogger(Singletons::ServerPolicy&, const RuleEndpoint::ListenerInfo& listener,
                                           const TunnelRule& rule, const Connection& current, const Connection&)
{
    return SharedPtr<PreListener>(new TrafficLogger(rule, current, listener));
}

void RegisterTrafficLogger()
{
    GetModulesFactory().RegisterListenerFactory(L"TrafficLogger/File", &CreateTrafficLogger);
}

} // namespace Korvane
