/*
 * Provides the far end that the measured connections reach. A ServerFlow collects the request and
 * then delegates to an EchoFlow or a TransferFlow, all on the loop's thread.
 */
#include "LoadServer.h"

#include "Sockets.h"

#include <cerrno>
#include <sys/socket.h>

namespace KorvaneLoad {

namespace {

// Reads the request, exactly, then hands the socket on to the flow it asks for.
class ServerFlow : public Flow
{
public:
    explicit ServerFlow(Tally& tally) : m_tally(tally) {}

    bool Pump(int fd) override
    {
        if (m_next)
            return m_next->Pump(fd);
        while (m_header.size() < Request::SIZE) {
            char buffer[Request::SIZE];
            // Asks only for the missing header bytes, 12 after a first 20, so that the payload
            // behind them stays in the socket for the next flow.
            const ssize_t got = ::recv(fd, buffer, Request::SIZE - m_header.size(), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return true;
            if (got <= 0)
                return false;
            m_header.append(buffer, std::size_t(got));
        }
        Request request;
        if (!request.Decode(m_header.data())) {
            m_tally.Record(false);
            return false;
        }
        if (request.mode == Request::ECHO)
            m_next.reset(new EchoFlow);
        else {
            TransferFlow::Plan plan;
            // Mirrors ClientPlan: for seed 3 the server expects stream 6 and sends stream 7.
            plan.receive = request.up;
            plan.receiveSeed = request.seed * 2;
            plan.send = request.down;
            plan.sendSeed = request.seed * 2 + 1;
            plan.sendsVerdict = true;
            plan.awaitsClose = true;
            m_next.reset(new TransferFlow(plan, m_tally));
        }
        // Pumps at once, because payload that arrived with the header may not raise another event.
        return m_next->Pump(fd);
    }

private:
    Tally& m_tally;
    std::string m_header;
    std::unique_ptr<Flow> m_next;
};

} // namespace

LoadServer::LoadServer(int port) : m_port(port)
{
    // Listen replaces port 0 by the port it got, which GetPort then returns.
    const int listener = Listen(m_port);
    m_loop.AddListener(listener, [this] { return std::unique_ptr<Flow>(new ServerFlow(m_tally)); });
    m_thread = std::thread([this] { m_loop.Run(false, -1); });
}

LoadServer::~LoadServer()
{
    // The thread uses the loop and the tally, so it must have ended before the members are
    // destroyed.
    m_loop.Stop();
    m_thread.join();
}

} // namespace KorvaneLoad
