/*
 * Narrows wide text by explicit length, so embedded zeros do not cut it.
 */
#include "foundation/Text.h"

#include <Korvane/Platform/TextCodec.h>

namespace Korvane {

std::string Ansi(const std::wstring& text)
{
    return Platform::WideToAnsi(text.data(), text.size());
}

} // namespace Korvane
