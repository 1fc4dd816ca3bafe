#pragma once

#include "ConnectionServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KorvaneTest {

// An Internet gateway device on 127.0.0.1 (port chosen by the system) that serves its root description
// and the WANIPConnection actions the UPnP client uses, with knobs for the ways a router misbehaves. It
// reports the public-looking, never contacted external address 93.184.216.34 unless told otherwise.
class FakeIgd : public Http::ConnectionServer
{
public:
    struct Mapping
    {
        std::string externalPort;
        std::string protocol;
        std::string internalClient;
        std::string internalPort;
        std::string description;
    };

    // What a target ("description" for the root description, else an action name) answers instead.
    enum class Misbehaviour
    {
        NONE,
        MALFORMED_XML,
        EMPTY_HTTP_500,  // status 500 without a body
        SILENCE,         // reads the request and never answers
        TRICKLE          // one byte a second, without end
    };

    FakeIgd();
    ~FakeIgd() override;

    uint16_t GetPort() const { return Port(); }
    std::string GetDescriptionUrl() const;

    void SetMappings(const std::vector<Mapping>& mappings);
    std::vector<Mapping> GetMappings();
    // Removes the entry as a router's user would by hand; false when there was none.
    bool DropMapping(const std::string& externalPort, const std::string& protocol);
    void SetExternalAddress(const std::string& address);
    // A UPnP fault with this code for every request of the action; 0 clears it.
    void SetFault(const std::string& action, int code);
    void SetMisbehaviour(const std::string& target, Misbehaviour misbehaviour);
    // Listing answers an entry at every index.
    void SetEndlessListing(bool isEndless);
    // Each answer waits this long first, so that overlapping requests show.
    void SetAnswerDelay(std::chrono::milliseconds delay);

    // Targets in the order their requests arrived.
    std::vector<std::string> GetRequests();
    std::size_t CountRequests(const std::string& target);
    void ClearRequests();
    // True when two requests were ever in progress at once.
    bool HasOverlappingRequests() const { return m_hasOverlap; }

private:
    void Serve(int client) override;
    std::string Answer(const std::string& target, const std::string& body);

    std::atomic<int> m_inProgress{0};
    std::atomic<bool> m_hasOverlap{false};
    std::vector<Mapping> m_mappings;
    std::string m_externalAddress = "93.184.216.34";
    std::map<std::string, int> m_faults;
    std::map<std::string, Misbehaviour> m_misbehaviours;
    bool m_isListingEndless = false;
    std::chrono::milliseconds m_answerDelay{0};
    std::vector<std::string> m_requests;
};

} // namespace KorvaneTest
