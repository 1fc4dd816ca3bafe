/*
 * Covers the update check from request to verdict. The request carries a stored identifier and the
 * rule count, and both go into the query of the address. The answer passes from the HTTP result
 * through the XML lookup to the strict version parser, and a failure at any of these steps returns
 * false. The parsed version can then be compared with the program's own.
 */
#include "UpdateCheck.h"

#include "Config.h"

#include "foundation/xml/Xml.h"

#include <Korvane/Platform/HttpClient.h>
#include <Korvane/Platform/TextCodec.h>
#include <Korvane/String.h>
#include <Korvane/Uuid.h>

#include <wx/confbase.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <tuple>

namespace KorvaneShell {

UpdateRequest MakeUpdateRequest(wxConfigBase& config, uint32_t ruleCount)
{
    UpdateRequest request;
    request.uuid = config.Read(Keys::kUuid, wxString());
    if (request.uuid.empty()) {
        request.uuid = Korvane::Helpers::CreateUuid().GetCStr();
        // Written and flushed before the request is returned, so later checks find the same
        // identifier instead of making another.
        config.Write(Keys::kUuid, request.uuid);
        config.Flush();
    }
    request.ruleCount = ruleCount;
    return request;
}

std::string UpdateCheckAddress(const wxString& base, const UpdateRequest& request)
{
    // Byte by byte, so every unit past ASCII is escaped too.
    const Korvane::BasicString<char> uuid(request.uuid.utf8_string().c_str());
    return base.utf8_string() + "/version/xml/?compareVer=" + FullVersionText(kProgramVersion).utf8_string() +
           "&uuid=" + uuid.EncodeUrlClone().GetCStr() + "&s=" + std::to_string(request.ruleCount);
}

// Parts are collected locally and copied out at the end, which keeps the caller's value intact on
// failure. "1.2.3" fails at the missing third dot, "1.2.3.4.5" at the final length check.
bool ParseVersion(const std::string& text, VersionNumbers& version)
{
    unsigned parts[4];
    std::size_t position = 0;
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (position >= text.size() || text[position] != '.')
                return false;
            ++position;
        }
        uint64_t value = 0;
        const std::size_t first = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            // Checked after each digit, so value is at most 4294967295 before the next
            // multiplication and cannot overflow 64 bits, however long the digit run.
            if (value > std::numeric_limits<unsigned>::max())
                return false;
            ++position;
        }
        // No digit was read, as in "1..2.3" or a trailing dot.
        if (position == first)
            return false;
        parts[index] = static_cast<unsigned>(value);
    }
    if (position != text.size())
        return false;
    version = VersionNumbers{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool IsNewerThanProgram(const VersionNumbers& version)
{
    const VersionNumbers& own = kProgramVersion;
    return std::tie(version.major, version.minor, version.build, version.revision) >
           std::tie(own.major, own.minor, own.build, own.revision);
}

bool ReadAnswerVersion(const std::string& body, VersionNumbers& version)
{
    namespace Xml = Korvane::Helpers::Xml;
    // Malformed XML that throws a standard exception counts as an answer without a version.
    try {
        const boost::shared_ptr<Xml::Document> document = Xml::Document::LoadFromString(body);
        const boost::shared_ptr<Xml::Node> attribute =
            document->GetXPath()->QueryFirst("/VersionInfo/Release/@Version");
        if (!attribute)
            return false;
        const Korvane::BasicString<wchar_t> text = attribute->GetContent();
        return ParseVersion(Korvane::Platform::WideToUtf8(text.GetCStr(), text.GetLength()), version);
    } catch (const std::exception&) {
        return false;
    }
}

bool FetchAnswerVersion(Korvane::Platform::HttpClient& client, const std::string& address, VersionNumbers& version)
{
    Korvane::Platform::HttpClient::Request request;
    request.url = address;
    const Korvane::Platform::HttpClient::Result result = client.Perform(request);
    // The status is meaningful just when no stage failed, so both are tested before the body is
    // read.
    if (result.failedStage != Korvane::Platform::HttpClient::Stage::NONE || result.status != 200)
        return false;
    return ReadAnswerVersion(result.body, version);
}

} // namespace KorvaneShell
