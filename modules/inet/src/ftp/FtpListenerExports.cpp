/*
 * Builds the FTP listeners for a tunnel's control connection, with one factory for active mode and
 * one for passive mode. Both go through the same template and differ only in the listener class it
 * creates. The template checks that the module is started, then wraps the server policy in a
 * RunningServer, through which the listener reaches the server for its data rules. The server and
 * both connections are held by reference, so all three must outlive the listener.
 */
#include "ftp/FtpListenerForActiveMode.h"
#include "ftp/FtpListenerForPassiveMode.h"
#include "ftp/RunningServer.h"

#include <Korvane/Connection.h>
#include <Korvane/Mods/Common/ModuleEntry.h>
#include <Korvane/Mods/Inet/ModuleExports.h>

namespace {

// The engine hands its connections over as const, but reading their addresses is not a const operation.
template <typename Mode>
Korvane::SharedPtr<Korvane::PreListener> CreateFtpListener(Korvane::Singletons::ServerPolicy& server,
                                                           const Korvane::Connection& current,
                                                           const Korvane::Connection& opposite)
{
    // Runs before anything is allocated and before either connection is touched.
    Korvane::Mods::Common::CheckModuleStarted();
    // The returned pointer owns the listener. The listener's constructor expects both connections
    // to have combined TCP endpoints in their rule.
    return Korvane::SharedPtr<Korvane::PreListener>(
        new Mode(std::make_shared<Korvane::Mods::Inet::RunningServer>(server),
                 const_cast<Korvane::Connection&>(current), const_cast<Korvane::Connection&>(opposite)));
}

} // namespace

// The listener info and the rule go unused: the listener takes its addresses from the two
// connections.
Korvane::SharedPtr<Korvane::PreListener> CreateActiveFtpListener(Korvane::Singletons::ServerPolicy& server,
                                                                 const Korvane::RuleEndpoint::ListenerInfo&,
                                                                 const Korvane::TunnelRule&,
                                                                 const Korvane::Connection& current,
                                                                 const Korvane::Connection& opposite)
{
    return CreateFtpListener<Korvane::Mods::Inet::FtpListenerForActiveMode>(server, current, opposite);
}

Korvane::SharedPtr<Korvane::PreListener> CreatePassiveFtpListener(Korvane::Singletons::ServerPolicy& server,
                                                                  const Korvane::RuleEndpoint::ListenerInfo&,
                                                                  const Korvane::TunnelRule&,
                                                                  const Korvane::Connection& current,
                                                                  const Korvane::Connection& opposite)
{
    return CreateFtpListener<Korvane::Mods::Inet::FtpListenerForPassiveMode>(server, current, opposite);
}
