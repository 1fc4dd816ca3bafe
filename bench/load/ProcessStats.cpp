/*
 * Reads CPU time and memory of a process tree from /proc. Descendants scans all processes for
 * their parents, and the two public functions add up the figures of the root and what it finds. A
 * process that ends in between adds nothing.
 */
#include "ProcessStats.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KorvaneLoad {

namespace {

// The fields of /proc/<pid>/stat after the command name, which may itself hold blanks and parentheses.
std::vector<std::string> StatFields(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    std::vector<std::string> fields;
    // The last parenthesis ends the name: "12 (a) b) S 1" leaves "S" and "1".
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(end + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// Fields are numbered as in proc(5); fields[0] is field 3, the state.
long Field(const std::vector<std::string>& fields, int number)
{
    // The parent, field 4, is at index 1 and user time, field 14, at index 11. Absent fields count
    // as 0.
    const std::size_t index = std::size_t(number - 3);
    return index < fields.size() ? std::stol(fields[index]) : 0;
}

std::vector<int> Descendants(int root)
{
    std::multimap<int, int> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            // Entries that are not processes, such as "self", give 0 and are skipped.
            const int pid = std::atoi(entry->d_name);
            if (pid > 0)
                children.emplace(int(Field(StatFields(pid), 4)), pid);
        }
        ::closedir(proc);
    }
    // Walks down from the root, which itself is not in the result.
    std::vector<int> found;
    std::vector<int> open{root};
    while (!open.empty()) {
        const int parent = open.back();
        open.pop_back();
        auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            open.push_back(it->second);
        }
    }
    return found;
}

} // namespace

double CpuSeconds(int pid)
{
    const std::vector<std::string> root = StatFields(pid);
    // Fields 14 and 15 are the process's own user and system time, 16 and 17 those of children it
    // has waited for.
    long ticks = Field(root, 14) + Field(root, 15) + Field(root, 16) + Field(root, 17);
    for (int child : Descendants(pid)) {
        const std::vector<std::string> fields = StatFields(child);
        ticks += Field(fields, 14) + Field(fields, 15);
    }
    // 250 ticks at 100 per second are 2.5 s.
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

long ProportionalSetKiB(int pid)
{
    long total = 0;
    std::vector<int> tree = Descendants(pid);
    tree.push_back(pid);
    for (int member : tree) {
        std::ifstream file("/proc/" + std::to_string(member) + "/smaps_rollup");
        for (std::string line; std::getline(file, line);) {
            // The colon keeps out longer names such as "Pss_Anon:".
            if (line.compare(0, 4, "Pss:") == 0)
                total += std::atol(line.c_str() + 4);
        }
    }
    return total;
}

} // namespace KorvaneLoad
