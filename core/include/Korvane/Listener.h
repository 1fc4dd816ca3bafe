#pragma once

#include <Korvane/DataTransferCommand.h>
#include <Korvane/Export.h>
#include <Korvane/Sync.h>

namespace Korvane {

class MessageBlock;

// Sees every data block that passes the connection it is bound to.
class KORVANE_API Listener : public Instance
{
public:
    Listener();
    virtual ~Listener();

    virtual DataTransferCommand OnNewMessageBlock(MessageBlock& block) = 0;
};

// Joins the chain before the opposite connection's send operation.
class KORVANE_API PreListener : public Listener
{
public:
    PreListener();
    virtual ~PreListener();
};

class KORVANE_API PostListener : public Listener
{
public:
    PostListener();
    virtual ~PostListener();
};

} // namespace Korvane
