#pragma once

#include "ServiceLog.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KorvaneTest {

// A service log of numbered records ("message N", levels by a rule) that records what was asked.
class FakeLogSource : public KorvaneShell::LogSource
{
public:
    uint64_t size = 0;
    kors__LogLevel level = LOG_LEVEL_INFO;
    std::function<unsigned(uint64_t)> levelOf = [](uint64_t) { return 3u; };
    std::vector<uint32_t> asked;
    std::vector<kors__LogLevel> sent;
    // Called when a level is sent, before it takes effect.
    std::function<void()> onSend;

    uint64_t GetLogSize() override { return size; }
    void GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records) override
    {
        asked.push_back(number);
        records.clear();
        for (uint64_t index = size - std::min<uint64_t>(number, size); index < size; ++index) {
            kors__LogRecord record;
            record.time = "2002-01-20 23:59:59.000";
            record.level = levelOf(index);
            record.message = "message " + std::to_string(index);
            records.push_back(record);
        }
    }
    kors__LogLevel GetLogLevel() override { return level; }
    void SetLogLevel(kors__LogLevel chosen) override
    {
        if (onSend)
            onSend();
        sent.push_back(chosen);
        level = chosen;
    }
};

} // namespace KorvaneTest
