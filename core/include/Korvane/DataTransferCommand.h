#pragma once

namespace Korvane {

// What a listener or write step tells the data path to do with the block it was given.
enum DataTransferCommand
{
    DATA_TRANSFER_COMMAND_SEND = 0,  // pass the block on
    DATA_TRANSFER_COMMAND_SKIP = 1,  // stop this block here
    DATA_TRANSFER_COMMAND_CLOSE = 2  // close the tunnel
};

} // namespace Korvane
